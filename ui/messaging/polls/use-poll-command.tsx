/** The channel composer's "/poll" command and the poll creator it opens. */
import { useMemo, useState, type ReactNode } from "react";
import { storedToken } from "../../app/session";
import { chatApiClient } from "../chat-api/client";
import type { SlashCommand } from "../composer";
import { PollDialog } from "./poll-dialog";

export function createPoll(channelId: string, question: string, options: string[], token: string | null = storedToken()): Promise<unknown> {
  if (!token) return Promise.reject(new Error("Not authenticated"));
  return chatApiClient.createPoll(token, channelId, { question, options });
}

export function usePollCommand(channelId: string): { slashCommands: readonly SlashCommand[]; dialog: ReactNode } {
  const [open, setOpen] = useState(false);
  const slashCommands = useMemo<SlashCommand[]>(
    () => [{ id: "poll", title: "/poll", description: "Create a poll", icon: "📊", action: () => setOpen(true) }],
    [],
  );
  const dialog = <PollDialog open={open} onClose={() => setOpen(false)} onCreate={(question, options) => createPoll(channelId, question, options)} />;
  return { slashCommands, dialog };
}
