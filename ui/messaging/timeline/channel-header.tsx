/** The channel view's header: name, topic, member group and the call buttons. */
import { Hash, PanelLeft, Phone, Video } from "lucide-react";
import type { ReactNode } from "react";
import { Button } from "../../components/button";
import { Tooltip } from "../../components/tooltip";
import { ChannelDetailsButton } from "../channels/channel-details-button";
import type { Channel } from "../chat-api/wire";
import { avatarColors } from "../rendering/authors";
import { channelCallSlots } from "./call-slots";
import { openSidebar, useNarrowWindow } from "../sidebar";
import { channelTitle } from "./channel-title";
import { headerMemberGroup, type HeaderMemberRecord } from "./header-members";

export const CALLS_UNAVAILABLE = "Calls are not available yet";

export interface ChannelHeaderProps {
  channel: Channel;
  members: readonly HeaderMemberRecord[];
  currentUserId: string | null;
  onOpenProfile(userId: string): void;
  /** Extra buttons at the right (pins, channel details) where those views exist. */
  extraActions?: ReactNode;
}

function MemberGroup({ members, currentUserId, onOpenProfile }: Omit<ChannelHeaderProps, "channel">) {
  const group = headerMemberGroup(members);
  if (group.shown.length === 0) return null;
  return (
    <div className="flex items-center" role="group" aria-label={group.title} title={group.title} data-member-group="">
      <div className="flex -space-x-2">
        {group.shown.map((member) => {
          const colour = avatarColors(member.id, currentUserId);
          return (
            <button
              key={member.id}
              type="button"
              onClick={() => onOpenProfile(member.id)}
              title={member.name}
              aria-label={`Open ${member.name}'s profile`}
              className="flex size-7 items-center justify-center rounded-full text-[11px] font-semibold ring-2 ring-background transition-transform hover:z-10 hover:-translate-y-0.5"
              style={{ background: colour.background, color: colour.text }}
            >
              {member.initials}
            </button>
          );
        })}
      </div>
      {group.extraTitle && (
        <span
          className="ml-1 flex h-7 min-w-7 items-center justify-center rounded-full bg-muted px-1.5 text-[11px] font-semibold text-muted-foreground"
          title={group.extraTitle}
          aria-label={group.extraTitle}
        >
          +{group.extra}
        </span>
      )}
    </div>
  );
}

/** A call button that stays disabled, with the reason on hover and focus. */
function CallButton({ label, icon }: { label: string; icon: ReactNode }) {
  return (
    <Tooltip content={CALLS_UNAVAILABLE}>
      <span tabIndex={0} className="inline-flex rounded-md" title={CALLS_UNAVAILABLE} aria-label={`${label}: ${CALLS_UNAVAILABLE}`}>
        <Button variant="ghost" size="icon-sm" disabled aria-label={label}>
          {icon}
        </Button>
      </span>
    </Tooltip>
  );
}

export function ChannelHeader({ channel, members, currentUserId, onOpenProfile, extraActions }: ChannelHeaderProps) {
  const title = channelTitle(channel);
  const description = !channel.is_dm && typeof channel.description === "string" ? channel.description.trim() : "";
  const narrow = useNarrowWindow();
  return (
    <header className="flex h-[60px] shrink-0 items-center gap-3 border-b border-border px-5" data-channel-header="">
      <div className="flex min-w-0 flex-1 items-center gap-3">
        {narrow && (
          <Button variant="ghost" size="icon-sm" aria-label="Open sidebar" title="Open sidebar" onClick={openSidebar}>
            <PanelLeft />
          </Button>
        )}
        <h1 className="flex min-w-0 items-center gap-1 text-[0.9375rem] font-semibold">
          {!channel.is_dm && <Hash className="size-4 shrink-0 text-muted-foreground" aria-hidden />}
          <span className="truncate">{title}</span>
        </h1>
        {description && (
          <p className="hidden min-w-0 truncate border-l border-border pl-3 text-sm text-muted-foreground md:block" title={description}>
            {description}
          </p>
        )}
      </div>
      {!channel.is_dm && <MemberGroup members={members} currentUserId={currentUserId} onOpenProfile={onOpenProfile} />}
      <div className="flex items-center gap-1">
        {channelCallSlots.headerButtons ? (
          <channelCallSlots.headerButtons channelId={channel.id} />
        ) : (
          <>
            <CallButton label="Start audio call" icon={<Phone />} />
            <CallButton label="Start video call" icon={<Video />} />
          </>
        )}
        <ChannelDetailsButton channel={channel} />
        {extraActions}
      </div>
    </header>
  );
}
