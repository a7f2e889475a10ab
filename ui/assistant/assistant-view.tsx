/**
 * `AssistantChatArea`: the assistant channel as an ordinary channel (timeline,
 * composer, threads) with the quick-prompt panel at its side. A prompt only
 * fills the composer; sending is the ordinary message send.
 */
import { useEffect, useRef, useState } from "react";
import { CalendarDays, ChevronDown, ChevronRight, Search, Sparkles, Users } from "lucide-react";
import { useSidebarData } from "../app/sidebar-data";
import { Alert } from "../components/alert";
import { Spinner } from "../components/spinner";
import { chatApiClient } from "../messaging/chat-api/client";
import type { Channel } from "../messaging/chat-api/wire";
import { replaceDraft } from "../messaging/composer";
import { ThreadPanel, useThreadPanel } from "../messaging/threads";
import { ChannelView } from "../messaging/timeline/channel-view";
import { OrbiskApiError } from "../service/errors";
import { requestJson } from "../service/request";
import { errorMessage } from "../shared/error-message";
import { isRecord } from "../shared/values";
import { promptDocument, QUICK_PROMPTS, type PromptIcon } from "./quick-prompts";

const ICONS: Record<PromptIcon, typeof CalendarDays> = { calendar: CalendarDays, people: Users, magnifier: Search };

/** The selected channel's record: the assistant's channel is kept out of the sidebar's lists, so it is asked for. */
function useChannelRecord(channelId: string | null, token: string | null, onUnauthorized: () => void): { channel: Channel | null; error: string | null } {
  const [state, setState] = useState<{ id: string | null; channel: Channel | null; error: string | null }>({ id: null, channel: null, error: null });
  const unauthorized = useRef(onUnauthorized);
  useEffect(() => {
    unauthorized.current = onUnauthorized;
  });
  useEffect(() => {
    if (!channelId || !token) return;
    let current = true;
    requestJson<unknown>(chatApiClient.buildChatUrl(["channels", channelId]), { token, fallbackError: "Failed to load the assistant channel" })
      .then((body) => {
        const channel = isRecord(body) && isRecord(body.channel) ? (body.channel as unknown as Channel) : null;
        if (current) setState({ id: channelId, channel, error: channel ? null : "Failed to load the assistant channel" });
      })
      .catch((error: unknown) => {
        if (!current) return;
        setState({ id: channelId, channel: null, error: errorMessage(error, "Failed to load the assistant channel") });
        if (error instanceof OrbiskApiError && error.status === 401) unauthorized.current();
      });
    return () => {
      current = false;
    };
  }, [channelId, token]);
  return state.id === channelId ? state : { channel: null, error: null };
}

export function QuickPromptPanel({ channelId }: { channelId: string }) {
  const [folded, setFolded] = useState<ReadonlySet<string>>(() => new Set());
  const toggle = (id: string) =>
    setFolded((held) => {
      const next = new Set(held);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });

  return (
    <aside className="flex w-72 shrink-0 flex-col gap-4 overflow-y-auto border-l border-border bg-surface px-4 py-4" aria-labelledby="assistant-heading" data-quick-prompts="">
      <div className="flex items-center gap-2">
        <Sparkles className="size-4 text-accent" aria-hidden />
        <div>
          <h2 id="assistant-heading" className="text-sm font-semibold">
            AI Assistant
          </h2>
          <p className="text-xs text-muted-foreground">Quick prompts</p>
        </div>
      </div>
      <Alert tone="accent">AI responses coming soon. Click prompts to start conversations.</Alert>
      {QUICK_PROMPTS.map((category) => {
        const Icon = ICONS[category.icon];
        const open = !folded.has(category.id);
        return (
          <section key={category.id} className="flex flex-col gap-1.5">
            <button
              type="button"
              className="flex items-center gap-2 rounded-md px-1 py-1 text-left text-sm font-semibold hover:bg-muted"
              aria-expanded={open}
              title={category.description}
              onClick={() => toggle(category.id)}
            >
              {open ? <ChevronDown className="size-3.5" aria-hidden /> : <ChevronRight className="size-3.5" aria-hidden />}
              <Icon className="size-3.5 text-muted-foreground" aria-hidden />
              {category.title}
            </button>
            {open && (
              <ul className="flex flex-col gap-1 pl-2">
                {category.prompts.map((prompt) => (
                  <li key={prompt.id}>
                    <button
                      type="button"
                      title={prompt.description}
                      className="w-full rounded-md border border-border bg-surface-raised px-2.5 py-1.5 text-left text-[13px] transition-colors hover:bg-muted"
                      onClick={() => replaceDraft(channelId, promptDocument(prompt.promptText))}
                    >
                      {prompt.label}
                    </button>
                  </li>
                ))}
              </ul>
            )}
          </section>
        );
      })}
    </aside>
  );
}

export function AssistantChatArea() {
  const { selectedChannelId, token, sessionInvalid } = useSidebarData();
  const { channel, error } = useChannelRecord(selectedChannelId, token, sessionInvalid);
  const threadOpen = useThreadPanel((state) => state.selected !== null);

  if (error) {
    return (
      <div className="p-5">
        <Alert tone="destructive">{error}</Alert>
      </div>
    );
  }
  if (!channel) {
    return (
      <div className="flex flex-1 items-center justify-center" role="status" aria-label="Loading the assistant">
        <Spinner className="size-5" />
      </div>
    );
  }
  return (
    <div className="flex min-h-0 min-w-0 flex-1" data-assistant-chat="">
      <div className="flex min-w-0 flex-1 flex-col">
        <ChannelView channel={channel} />
      </div>
      <QuickPromptPanel channelId={channel.id} />
      {threadOpen && <ThreadPanel />}
    </div>
  );
}
