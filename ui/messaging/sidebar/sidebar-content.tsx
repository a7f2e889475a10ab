import { memo, useCallback, useState, type ReactNode } from "react";
import {
  Activity,
  ChevronDown,
  ChevronRight,
  Compass,
  FolderOpen,
  Hash,
  House,
  LayoutGrid,
  ListTodo,
  Lock,
  Mail,
  Moon,
  Plus,
  Search,
  Sun,
} from "lucide-react";
import { useSidebarData } from "../../app/sidebar-data";
import { shellViews } from "../../app/shell-views";
import { workspaceTileColour } from "../../accounts/workspaces/workspace-tiles";
import { Badge } from "../../components/badge";
import { cn } from "../../components/cn";
import { Menu, MenuContent, MenuItem, MenuLabel, MenuSeparator, MenuTrigger } from "../../components/menu";
import { openQuickSwitcher } from "../../app/quick-switcher/quick-switcher-state";
import { openProfile } from "../profile";
import { ChannelNotice } from "../channels/channel-notice-view";
import { BrowseChannelsDialog } from "./browse-channels-dialog";
import { PresenceDot } from "./presence-dot";
import { channelRows, navEntries, personRows, workspaceBadgeLetter, type ChannelRow, type NavKey, type PersonRow } from "./sidebar-model";

const NAV_ICONS: Record<NavKey, ReactNode> = {
  home: <House />,
  activity: <Activity />,
  tasks: <ListTodo />,
  files: <FolderOpen />,
  apps: <LayoutGrid />,
  invites: <Mail />,
};

const rowClass = (active: boolean, bold = false) =>
  cn(
    "group flex h-8 w-full min-w-0 items-center gap-2 rounded-md px-2 text-left text-[13.5px] transition-colors [&_svg]:size-4 [&_svg]:shrink-0",
    active ? "bg-muted font-semibold text-foreground" : "text-muted-foreground hover:bg-muted/60 hover:text-foreground",
    bold && "font-semibold text-foreground",
  );

function UnreadBadge({ count }: { count: number }) {
  if (count <= 0) return null;
  return (
    <Badge tone="destructive" className="ml-auto" data-testid="unread-badge" aria-label={`${count} unread`}>
      {count}
    </Badge>
  );
}

function Section({ title, action, children }: { title: string; action?: ReactNode; children: ReactNode }) {
  const [open, setOpen] = useState(true);
  return (
    <section className="mt-4" aria-label={title}>
      <div className="flex items-center gap-1 px-2">
        <button
          type="button"
          aria-expanded={open}
          onClick={() => setOpen((value) => !value)}
          className="flex flex-1 items-center gap-1 py-1 text-xs font-semibold uppercase tracking-wide text-muted-foreground hover:text-foreground [&_svg]:size-3.5"
        >
          {open ? <ChevronDown /> : <ChevronRight />}
          {title}
        </button>
        {action}
      </div>
      {open && <div className="mt-1 flex flex-col gap-px">{children}</div>}
    </section>
  );
}

function WorkspaceHeader() {
  const data = useSidebarData();
  const position = data.workspaces.findIndex((workspace) => workspace.id === data.workspaceId);
  const tile = workspaceTileColour(position, data.workspaceId ?? "", data.workspaceName);
  const dark = data.theme === "dark";
  return (
    <div className="flex items-center gap-1 px-3 pt-3">
      <Menu>
        <MenuTrigger asChild>
          <button
            type="button"
            className="flex min-w-0 flex-1 items-center gap-1.5 rounded-md px-2 py-1.5 text-left text-[15px] font-semibold text-foreground hover:bg-muted"
          >
            <span className="truncate">{data.workspaceName}</span>
            <ChevronDown className="size-4 shrink-0 text-muted-foreground" />
          </button>
        </MenuTrigger>
        <MenuContent align="start" className="w-64">
          <MenuLabel>Organization</MenuLabel>
          <div className="flex items-center gap-2 px-2.5 py-1.5">
            <span
              className="flex size-6 items-center justify-center rounded-md text-xs font-semibold"
              style={{ background: tile.background, color: tile.text }}
              aria-hidden
            >
              {workspaceBadgeLetter(data.workspaceName)}
            </span>
            <span className="truncate text-sm font-medium text-foreground">{data.workspaceName}</span>
          </div>
          <MenuSeparator />
          <MenuItem onSelect={() => data.openSettings("members")}>Invite members</MenuItem>
          <MenuItem onSelect={() => data.openSettings("overview")}>Organization settings</MenuItem>
        </MenuContent>
      </Menu>
      <button
        type="button"
        title={dark ? "Switch to light mode" : "Switch to dark mode"}
        aria-label={dark ? "Switch to light mode" : "Switch to dark mode"}
        onClick={data.toggleTheme}
        className="flex size-8 items-center justify-center rounded-md text-muted-foreground hover:bg-muted hover:text-foreground [&_svg]:size-4"
      >
        {dark ? <Sun /> : <Moon />}
      </button>
    </div>
  );
}

function PersonAvatar({ row }: { row: PersonRow }) {
  const avatar = (
    <span
      className="relative flex size-5 shrink-0 items-center justify-center rounded-md text-[10px] font-semibold"
      style={{ background: row.colour.background, color: row.colour.text }}
    >
      {row.initial}
      <PresenceDot presence={row.presence} />
    </span>
  );
  if (!row.memberId) return avatar;
  const memberId = row.memberId;
  return (
    <button type="button" aria-label={`View profile of ${row.label}`} className="rounded-md" onClick={() => openProfile(memberId)}>
      {avatar}
    </button>
  );
}

const ChannelRowButton = memo(function ChannelRowButton({ row, onSelect }: { row: ChannelRow; onSelect: (id: string) => void }) {
  return (
    <button
      type="button"
      data-channel-id={row.id}
      aria-current={row.selected ? "page" : undefined}
      className={rowClass(row.selected, row.badge > 0)}
      onClick={() => onSelect(row.id)}
    >
      {row.isPrivate ? <Lock aria-label="Private channel" /> : <Hash aria-hidden />}
      <span className="truncate">{row.name}</span>
      <UnreadBadge count={row.badge} />
    </button>
  );
}, sameRow);

const PersonRowView = memo(function PersonRowView({
  row,
  onSelect,
  onStart,
}: {
  row: PersonRow;
  onSelect: (id: string) => void;
  onStart: (memberId: string) => void;
}) {
  return (
    <div
      data-person-row={row.kind}
      data-channel-id={row.kind === "conversation" ? row.id : undefined}
      data-member-id={row.memberId ?? undefined}
      className={cn(rowClass(row.selected, row.badge > 0), "pr-1")}
    >
      <PersonAvatar row={row} />
      <button
        type="button"
        aria-current={row.selected ? "page" : undefined}
        className="flex min-w-0 flex-1 items-center gap-2 self-stretch text-left"
        onClick={() => (row.kind === "conversation" ? onSelect(row.id) : onStart(row.id))}
      >
        <span className="truncate">{row.label}</span>
        <UnreadBadge count={row.badge} />
      </button>
    </div>
  );
}, sameRow);

/** Rows are rebuilt on every change; a row re-renders only when one of its shown values changed. */
function sameRow<R extends { row: object }>(a: R, b: R): boolean {
  const x = a.row as Record<string, unknown>;
  const y = b.row as Record<string, unknown>;
  const sameValues = Object.keys(x).every((key) => {
    const p = x[key];
    const q = y[key];
    return p === q || (typeof p === "object" && p !== null && typeof q === "object" && q !== null && JSON.stringify(p) === JSON.stringify(q));
  });
  return sameValues && Object.keys(a).every((key) => key === "row" || (a as Record<string, unknown>)[key] === (b as Record<string, unknown>)[key]);
}

/** Everything inside the sidebar column (or sheet). */
export function SidebarContent({ onNavigate }: { onNavigate?: () => void }) {
  const data = useSidebarData();
  const canCreateChannel = Boolean(shellViews.createChannelDialog);
  const [browsing, setBrowsing] = useState(false);
  const after = (run: () => void) => () => {
    run();
    onNavigate?.();
  };
  const go = (key: NavKey) =>
    after(() => data.navigate(key === "invites" ? { kind: "pending-invitations" } : { kind: key }));
  const { navigate, createDirectMessage } = data;
  const selectChannel = useCallback(
    (channelId: string) => {
      navigate({ kind: "channel", channelId });
      onNavigate?.();
    },
    [navigate, onNavigate],
  );
  const startConversation = useCallback(
    (memberId: string) => {
      void createDirectMessage(memberId);
      onNavigate?.();
    },
    [createDirectMessage, onNavigate],
  );

  return (
    <div className="flex h-full min-h-0 flex-col animate-sidebar-enter" data-testid="sidebar-content">
      <WorkspaceHeader />
      <ChannelNotice />
      <div className="px-3 pt-2">
        <button
          type="button"
          onClick={() => openQuickSwitcher()}
          className="flex h-8 w-full items-center gap-2 rounded-md border border-border bg-surface-raised px-2 text-left text-[13px] text-muted-foreground hover:border-input [&_svg]:size-4"
        >
          <Search />
          <span className="flex-1 truncate">{`Search ${data.workspaceName}`}</span>
          <kbd className="rounded border border-border px-1 font-mono text-[10px]">⌘K</kbd>
        </button>
      </div>
      <div className="min-h-0 flex-1 overflow-y-auto px-2 pb-4">
        <nav className="mt-3 flex flex-col gap-px" aria-label="Views">
          {navEntries(data.view, data.pendingInvitationCount).map((entry) => (
            <button key={entry.key} type="button" aria-current={entry.active ? "page" : undefined} className={rowClass(entry.active)} onClick={go(entry.key)}>
              {NAV_ICONS[entry.key]}
              <span className="truncate">{entry.label}</span>
              {entry.badge > 0 && (
                <Badge tone="accent" className="ml-auto">
                  {entry.badge}
                </Badge>
              )}
            </button>
          ))}
        </nav>
        <Section
          title="Channels"
          action={
            canCreateChannel && (
              <button
                type="button"
                title="Create channel"
                aria-label="Create channel"
                onClick={data.openCreateChannel}
                className="flex size-6 items-center justify-center rounded-md text-muted-foreground hover:bg-muted hover:text-foreground [&_svg]:size-3.5"
              >
                <Plus />
              </button>
            )
          }
        >
          {channelRows(data.channels, data.selectedChannelId).map((row) => (
            <ChannelRowButton key={row.id} row={row} onSelect={selectChannel} />
          ))}
          <button type="button" className={rowClass(false)} onClick={() => setBrowsing(true)}>
            <Compass />
            <span>Browse channels</span>
          </button>
          {canCreateChannel && (
            <button type="button" className={rowClass(false)} onClick={data.openCreateChannel}>
              <Plus />
              <span>Add channels</span>
            </button>
          )}
        </Section>
        <Section title="Direct messages">
          {personRows({
            directMessages: data.directMessages,
            members: data.members,
            presence: data.presence,
            currentUserId: data.currentUserId,
            selectedChannelId: data.selectedChannelId,
          }).map((row) => (
            <PersonRowView key={`${row.kind}:${row.id}`} row={row} onSelect={selectChannel} onStart={startConversation} />
          ))}
        </Section>
      </div>
      {browsing && <BrowseChannelsDialog onClose={() => setBrowsing(false)} onJoined={onNavigate} />}
    </div>
  );
}
