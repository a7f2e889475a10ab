import { useEffect, useMemo, useState } from "react";
import { Command } from "cmdk";
import { Hash, Lock, UserRound } from "lucide-react";
import { useStore } from "zustand";
import { Badge } from "../../components/badge";
import { dmLabel, memberFullName, personRows } from "../../messaging/sidebar/sidebar-model";
import { unreadCountOf } from "../../messaging/unread/unread-model";
import { useSidebarData } from "../sidebar-data";
import { closeQuickSwitcher, quickSwitcherStore, toggleQuickSwitcher } from "./quick-switcher-state";
import { isSwitcherShortcut, rankEntries, type SwitcherEntry } from "./switcher-model";

const isMac = () => typeof navigator !== "undefined" && /Mac|iPhone|iPad/.test(navigator.platform || navigator.userAgent);

/** Ctrl+K (Cmd+K on macOS) anywhere toggles the switcher. */
function useSwitcherShortcut(): void {
  useEffect(() => {
    const mac = isMac();
    const onKey = (event: KeyboardEvent) => {
      if (!isSwitcherShortcut(event, mac)) return;
      event.preventDefault();
      toggleQuickSwitcher();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
}

/** A searchable list of channels and people; Enter opens the highlighted one. */
export function QuickSwitcher() {
  useSwitcherShortcut();
  const open = useStore(quickSwitcherStore, (state) => state.open);
  const data = useSidebarData();
  const [query, setQuery] = useState("");

  const entries = useMemo((): SwitcherEntry[] => {
    const channels = data.channels.map(
      (channel): SwitcherEntry => ({ id: channel.id, kind: "channel", label: channel.name, unread: unreadCountOf(channel), isPrivate: channel.is_public !== true }),
    );
    const conversations = data.directMessages.map(
      (channel): SwitcherEntry => ({
        id: channel.id,
        kind: "conversation",
        label: dmLabel(channel),
        aliases: typeof channel.dm_other_user_email === "string" ? [channel.dm_other_user_email] : [],
        unread: unreadCountOf(channel),
      }),
    );
    const members = personRows({
      directMessages: data.directMessages,
      members: data.members,
      presence: data.presence,
      currentUserId: data.currentUserId,
      selectedChannelId: null,
    })
      .filter((row) => row.kind === "member")
      .map((row): SwitcherEntry => {
        const member = data.members.find((candidate) => candidate.id === row.id);
        const email = typeof member?.email === "string" ? member.email : "";
        return { id: row.id, kind: "member", label: member ? memberFullName(member) || email : row.label, aliases: [email], unread: 0 };
      });
    return [...channels, ...conversations, ...members];
  }, [data.channels, data.directMessages, data.members, data.presence, data.currentUserId]);

  const ranked = useMemo(() => rankEntries(query, entries), [query, entries]);

  const choose = (entry: SwitcherEntry) => {
    closeQuickSwitcher();
    setQuery("");
    if (entry.kind === "member") void data.createDirectMessage(entry.id);
    else data.navigate({ kind: "channel", channelId: entry.id });
  };

  return (
    <Command.Dialog
      open={open}
      onOpenChange={(next) => {
        if (!next) {
          closeQuickSwitcher();
          setQuery("");
        }
      }}
      label="Quick switcher"
      shouldFilter={false}
      loop
      overlayClassName="fixed inset-0 z-50 bg-overlay animate-fade-in"
      contentClassName="fixed left-1/2 top-[15vh] z-50 w-[calc(100vw-2rem)] max-w-lg -translate-x-1/2 overflow-hidden rounded-panel border border-border bg-surface-raised shadow-pop"
    >
      <Command.Input
        value={query}
        onValueChange={setQuery}
        placeholder="Jump to a channel or person..."
        className="h-12 w-full border-b border-border bg-transparent px-4 text-sm text-foreground outline-none placeholder:text-muted-foreground"
      />
      <Command.List className="max-h-80 overflow-y-auto p-1.5">
        <Command.Empty className="px-3 py-6 text-center text-sm text-muted-foreground">No matching channels or people</Command.Empty>
        {ranked.map((entry) => (
          <Command.Item
            key={`${entry.kind}:${entry.id}`}
            value={`${entry.kind}:${entry.id}`}
            onSelect={() => choose(entry)}
            className="flex cursor-default items-center gap-2 rounded-md px-2.5 py-2 text-sm text-foreground data-[selected=true]:bg-muted [&_svg]:size-4 [&_svg]:shrink-0 [&_svg]:text-muted-foreground"
          >
            {entry.kind === "channel" ? entry.isPrivate ? <Lock /> : <Hash /> : <UserRound />}
            <span className={entry.unread > 0 ? "truncate font-semibold" : "truncate"}>{entry.label}</span>
            {entry.unread > 0 && (
              <Badge tone="destructive" className="ml-auto">
                {entry.unread}
              </Badge>
            )}
          </Command.Item>
        ))}
      </Command.List>
    </Command.Dialog>
  );
}
