/** The icon of each provider's card and section. */
import { CalendarDays, GitBranch, HardDrive, SquareKanban, TrainFront, Triangle, type LucideIcon } from "lucide-react";
import { cn } from "../components/cn";
import type { ProviderId } from "./providers";

const ICONS: Record<ProviderId, { icon: LucideIcon; tone: string }> = {
  github: { icon: GitBranch, tone: "bg-zinc-900 text-white" },
  google_drive: { icon: HardDrive, tone: "bg-emerald-600 text-white" },
  google_calendar: { icon: CalendarDays, tone: "bg-blue-600 text-white" },
  vercel: { icon: Triangle, tone: "bg-black text-white" },
  railway: { icon: TrainFront, tone: "bg-violet-600 text-white" },
  trello: { icon: SquareKanban, tone: "bg-sky-600 text-white" },
};

export function ProviderIcon({ provider, className }: { provider: ProviderId; className?: string }) {
  const { icon: Icon, tone } = ICONS[provider];
  return (
    <span aria-hidden className={cn("flex size-9 shrink-0 items-center justify-center rounded-control", tone, className)}>
      <Icon className="size-5" />
    </span>
  );
}
