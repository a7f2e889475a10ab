/** The composer's placeholder for a channel or a direct message. */
import type { Channel } from "../chat-api/wire";

export function composerPlaceholder(channel: Pick<Channel, "name" | "is_dm" | "dm_other_user_name" | "dm_other_user_email"> | null | undefined): string {
  if (!channel) return "Message";
  if (channel.is_dm) {
    const other = channel.dm_other_user_name?.trim() || channel.dm_other_user_email?.trim() || channel.name.replace(/^DM-/, "");
    return `Message ${other}`;
  }
  return `Message #${channel.name}`;
}
