import type { ReactNode } from "react";
import { OrbiskMark, OrbiskWordmark } from "../components/brand";

export interface AuthFeature {
  icon: ReactNode;
  title: string;
  text: string;
}

export interface AuthLayoutProps {
  /** The line under the product mark in the side panel. */
  tagline: string;
  features: AuthFeature[];
  /** Feature entries as cards (sign-in) or as a plain list (recovery). */
  featureStyle?: "cards" | "list";
  children: ReactNode;
}

/**
 * The frame of the signed-out screens: the form column and, on wide windows, a
 * decorative side panel with the product mark and a few feature lines.
 */
export function AuthLayout({ tagline, features, featureStyle = "cards", children }: AuthLayoutProps) {
  return (
    <div className="flex h-full min-h-0 w-full bg-background">
      <main className="flex min-w-0 flex-1 flex-col overflow-y-auto">
        <div className="px-8 pt-7 lg:hidden">
          <OrbiskWordmark />
        </div>
        <div className="flex flex-1 items-center justify-center px-6 py-10">
          <div className="w-full max-w-[400px] animate-rise-in">{children}</div>
        </div>
      </main>
      <aside
        aria-hidden
        className="relative hidden w-[45%] shrink-0 overflow-hidden border-l border-border bg-surface lg:flex lg:flex-col lg:justify-between lg:p-12"
      >
        <div
          className="pointer-events-none absolute inset-0 opacity-70 dark:opacity-40"
          style={{
            backgroundImage:
              "radial-gradient(ellipse 60% 50% at 80% 10%, color-mix(in srgb, var(--color-accent) 18%, transparent), transparent 70%), radial-gradient(ellipse 50% 40% at 10% 90%, color-mix(in srgb, var(--color-accent) 10%, transparent), transparent 70%)",
          }}
        />
        <svg className="pointer-events-none absolute -right-24 top-1/2 size-[520px] -translate-y-1/2 text-border" viewBox="0 0 200 200" fill="none">
          <ellipse cx="100" cy="100" rx="92" ry="40" transform="rotate(-28 100 100)" stroke="currentColor" strokeWidth="0.6" />
          <ellipse cx="100" cy="100" rx="70" ry="30" transform="rotate(-28 100 100)" stroke="currentColor" strokeWidth="0.6" />
          <ellipse cx="100" cy="100" rx="46" ry="20" transform="rotate(-28 100 100)" stroke="currentColor" strokeWidth="0.6" />
        </svg>
        <div className="relative flex items-center gap-3">
          <OrbiskMark className="size-10" title="" />
          <span className="text-xl font-semibold tracking-tight">Orbisk</span>
        </div>
        <div className="relative flex max-w-md flex-col gap-8">
          <p className="text-3xl font-semibold leading-tight tracking-tight text-foreground">{tagline}</p>
          <div className={featureStyle === "cards" ? "grid gap-3" : "flex flex-col gap-4"}>
            {features.map((feature) => (
              <div
                key={feature.title}
                className={
                  featureStyle === "cards"
                    ? "flex items-start gap-3.5 rounded-panel border border-border bg-surface-raised/80 p-4 shadow-panel backdrop-blur"
                    : "flex items-start gap-3.5"
                }
              >
                <span className="flex size-9 shrink-0 items-center justify-center rounded-lg bg-accent-soft text-accent [&_svg]:size-[18px]">
                  {feature.icon}
                </span>
                <span className="flex flex-col gap-0.5">
                  <span className="text-sm font-semibold text-foreground">{feature.title}</span>
                  <span className="text-sm text-muted-foreground">{feature.text}</span>
                </span>
              </div>
            ))}
          </div>
        </div>
        <p className="relative text-xs text-muted-foreground">© Orbisk</p>
      </aside>
    </div>
  );
}
