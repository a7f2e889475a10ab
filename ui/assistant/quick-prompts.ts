/** The assistant's quick prompts, by category, in the order the panel shows them. */

export type PromptIcon = "calendar" | "people" | "magnifier";

export interface QuickPromptItem {
  id: string;
  label: string;
  promptText: string;
  description: string;
}

export interface QuickPrompt {
  id: string;
  title: string;
  icon: PromptIcon;
  description: string;
  prompts: readonly QuickPromptItem[];
}

export const QUICK_PROMPTS: readonly QuickPrompt[] = [
  {
    id: "daily-summaries",
    title: "Daily Summaries",
    icon: "calendar",
    description: "Get summaries of channel activity",
    prompts: [
      { id: "today-summary", label: "Today's messages", promptText: "Summarize today's messages across all channels", description: "Get a summary of all messages from today" },
      { id: "unread-summary", label: "Unread messages", promptText: "Summarize my unread messages across all channels", description: "Catch up on what you missed" },
      { id: "mentions-summary", label: "My mentions", promptText: "Show me all my mentions from the last 24 hours", description: "See where you were mentioned" },
    ],
  },
  {
    id: "team-insights",
    title: "Team Insights",
    icon: "people",
    description: "Understand team activity and trends",
    prompts: [
      { id: "active-users", label: "Who's active", promptText: "Who has been most active in the workspace today?", description: "See team activity levels" },
      { id: "trending-topics", label: "Trending topics", promptText: "What topics are being discussed most this week?", description: "Discover popular discussions" },
      { id: "channel-stats", label: "Channel statistics", promptText: "Show me activity statistics for all channels", description: "Overview of channel engagement" },
    ],
  },
  {
    id: "search-find",
    title: "Search & Find",
    icon: "magnifier",
    description: "Find specific information quickly",
    prompts: [
      { id: "find-decisions", label: "Recent decisions", promptText: "Find any decisions made in discussions this week", description: "Locate important decisions" },
      { id: "find-links", label: "Shared links", promptText: "Show me all links shared in the last 7 days", description: "Browse shared resources" },
      { id: "find-files", label: "Recent files", promptText: "List files shared across channels this week", description: "Access recent file uploads" },
    ],
  },
];

const ENTITIES: Record<string, string> = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" };

/** A prompt's text as the composer's document: one paragraph, the text escaped. */
export function promptDocument(promptText: string): string {
  return `<p>${promptText.replace(/[&<>"']/g, (c) => ENTITIES[c] ?? c)}</p>`;
}

/** Whether a channel is the assistant's: its name, lower-cased, is "assistant". */
export function isAssistantChannel(name: string | null | undefined): boolean {
  return typeof name === "string" && name.toLowerCase() === "assistant";
}
