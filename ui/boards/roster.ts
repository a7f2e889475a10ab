/** The member roster of the boards: names and initials for assignees and authors. */
export interface RosterMember {
  id: string;
  email: string;
  firstName: string;
  lastName: string;
}

export function displayName(member: RosterMember): string {
  const name = `${member.firstName} ${member.lastName}`.trim();
  return name || member.email;
}

export function initials(member: RosterMember): string {
  const first = (member.firstName.trim()[0] ?? member.email.trim()[0] ?? "").toUpperCase();
  const last = (member.lastName.trim()[0] ?? "").toUpperCase();
  return first + last;
}

/** The workspace's members plus the current user when missing, by display name. */
export function buildRoster(members: RosterMember[], currentUser: RosterMember | null): RosterMember[] {
  const all = currentUser && !members.some((m) => m.id === currentUser.id) ? [...members, currentUser] : [...members];
  return all.sort((a, b) => displayName(a).localeCompare(displayName(b)));
}

/** "Dec 16", with the year when it is not this year; nothing for an invalid date. */
export function shortDate(ms: number | null | undefined, now = new Date()): string {
  if (ms === null || ms === undefined || !Number.isFinite(ms)) return "";
  const date = new Date(ms);
  if (Number.isNaN(date.getTime())) return "";
  const options: Intl.DateTimeFormatOptions = { month: "short", day: "numeric" };
  if (date.getFullYear() !== now.getFullYear()) options.year = "numeric";
  return date.toLocaleDateString(undefined, options);
}

/** Whether the end of the due day (23:59:59.999 local time) has passed. */
export function isOverdue(dueDate: number | null, now = Date.now()): boolean {
  if (dueDate === null) return false;
  const end = new Date(dueDate);
  end.setHours(23, 59, 59, 999);
  return end.getTime() < now;
}
