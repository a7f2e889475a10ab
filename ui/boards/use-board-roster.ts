/** The roster of the open workspace, read from the shell's members and current user. */
import { useMemo } from "react";
import { useSidebarData } from "../app/sidebar-data";
import { idText, textOrNull } from "../shared/values";
import { buildRoster, type RosterMember } from "./roster";

function text(record: Record<string, unknown>, ...keys: string[]): string {
  for (const key of keys) {
    const value = textOrNull(record[key]);
    if (value) return value;
  }
  return "";
}

export function useBoardRoster(): RosterMember[] {
  const { members, currentUser, currentUserId } = useSidebarData();
  return useMemo(() => {
    const list: RosterMember[] = [];
    for (const member of members) {
      const record = member as Record<string, unknown>;
      const id = idText(record.id) ?? idText(record.user_id) ?? idText(record.userId);
      if (!id) continue;
      list.push({ id, email: text(record, "email"), firstName: text(record, "first_name", "firstName"), lastName: text(record, "last_name", "lastName") });
    }
    const me = currentUser && currentUserId
      ? { id: currentUserId, email: currentUser.email, firstName: currentUser.first_name, lastName: currentUser.last_name }
      : null;
    return buildRoster(list, me);
  }, [members, currentUser, currentUserId]);
}
