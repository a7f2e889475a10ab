/** What the header and the timeline's intro call a channel or a direct message. */
import type { Channel } from "../chat-api/wire";

type Named = Pick<Channel, "name" | "is_dm" | "dm_other_user_name" | "dm_other_user_email" | "description">;

const DM_PREFIX = "DM-";

const filled = (value: unknown): string | null => (typeof value === "string" && value.trim() !== "" ? value.trim() : null);

/** A channel's name; for a direct message the other person's name, else e-mail, else the name without "DM-". */
export function channelTitle(channel: Named): string {
  if (!channel.is_dm) return channel.name;
  return (
    filled(channel.dm_other_user_name) ??
    filled(channel.dm_other_user_email) ??
    (channel.name.startsWith(DM_PREFIX) ? channel.name.slice(DM_PREFIX.length) : channel.name)
  );
}

/** The line under the intro's heading. */
export function introLine(channel: Named): string {
  if (channel.is_dm) return `This is the very beginning of your direct messages with ${channelTitle(channel)}.`;
  const description = filled(channel.description);
  const line = `This is the very beginning of the #${channel.name} channel.`;
  return description ? `${line} ${description}` : line;
}
