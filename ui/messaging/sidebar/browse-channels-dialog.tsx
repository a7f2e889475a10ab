/**
 * "Browse channels": the workspace's public channels the user is not in, each
 * joined with one click. Mounted while open, so every opening loads afresh.
 */
import { useEffect, useMemo, useState } from "react";
import { Hash } from "lucide-react";
import { useSidebarData } from "../../app/sidebar-data";
import { Alert } from "../../components/alert";
import { Button } from "../../components/button";
import { Dialog } from "../../components/dialog";
import { Input } from "../../components/input";
import { Spinner } from "../../components/spinner";
import { getErrorStatus } from "../../service/errors";
import { errorMessage } from "../../shared/error-message";
import { chatApiClient } from "../chat-api/client";
import { matchJoinable, memberCountLabel, readJoinable, type JoinableChannel } from "./joinable-channels";

type Listing = { state: "loading" } | { state: "failed"; error: string } | { state: "ready"; channels: JoinableChannel[] };

/** `onJoined` runs after a joined channel was listed and opened (a sheet sidebar closes then). */
export function BrowseChannelsDialog({ onClose, onJoined }: { onClose: () => void; onJoined?: () => void }) {
  const data = useSidebarData();
  const { token, workspaceId, sessionInvalid } = data;
  const [listing, setListing] = useState<Listing>({ state: "loading" });
  const [query, setQuery] = useState("");
  const [joining, setJoining] = useState<string | null>(null);
  const [joinError, setJoinError] = useState<string | null>(null);

  useEffect(() => {
    if (!token || !workspaceId) return;
    let current = true;
    chatApiClient.listJoinableChannels(token).then(
      (answer) => current && setListing({ state: "ready", channels: readJoinable(answer.channels, workspaceId) }),
      (error: unknown) => {
        console.error("[BrowseChannels] Failed to load channels:", error);
        if (current && getErrorStatus(error) === 401) sessionInvalid();
        else if (current) setListing({ state: "failed", error: errorMessage(error, "Failed to load channels") });
      },
    );
    return () => {
      current = false;
    };
  }, [token, workspaceId, sessionInvalid]);

  const shown = useMemo(() => (listing.state === "ready" ? matchJoinable(listing.channels, query) : []), [listing, query]);
  const failure = !token || !workspaceId ? "Your session expired. Please sign in again." : listing.state === "failed" ? listing.error : null;

  const join = async (channel: JoinableChannel["channel"]) => {
    if (!token || joining) return;
    setJoining(channel.id);
    setJoinError(null);
    try {
      const answer = await chatApiClient.joinChannel(token, channel.id);
      data.channelCreated?.({ ...channel, ...answer.channel, id: channel.id, org_id: channel.org_id });
      onClose();
      onJoined?.();
    } catch (error) {
      console.error("[BrowseChannels] Failed to join channel:", error);
      if (getErrorStatus(error) === 401) sessionInvalid();
      setJoinError(errorMessage(error, "Failed to join channel"));
    } finally {
      setJoining(null);
    }
  };

  return (
    <Dialog
      open
      onOpenChange={(next) => (next ? undefined : onClose())}
      locked={joining !== null}
      title="Browse channels"
      description="Public channels of this workspace that you are not in"
    >
      <Input autoFocus placeholder="Search channels..." aria-label="Search channels" value={query} onChange={(event) => setQuery(event.target.value)} />
      {joinError && <Alert tone="destructive">{joinError}</Alert>}
      {!failure && listing.state === "loading" && (
        <p className="flex items-center gap-2 py-6 text-sm text-muted-foreground">
          <Spinner label="Loading channels" /> Loading channels...
        </p>
      )}
      {failure && <Alert tone="destructive">{failure}</Alert>}
      {listing.state === "ready" && shown.length === 0 && (
        <p className="py-6 text-center text-sm text-muted-foreground">
          {listing.channels.length === 0 ? "You are in every public channel of this workspace." : "No channels match your search."}
        </p>
      )}
      {shown.length > 0 && (
        <ul className="flex max-h-80 flex-col gap-1 overflow-y-auto" aria-label="Channels you can join">
          {shown.map(({ channel, description, memberCount }) => (
            <li key={channel.id} data-joinable-channel-id={channel.id} className="flex items-center gap-3 rounded-md px-2 py-2 hover:bg-muted/60">
              <Hash className="size-4 shrink-0 text-muted-foreground" />
              <div className="min-w-0 flex-1">
                <p className="truncate text-sm font-medium">{channel.name}</p>
                <p className="truncate text-xs text-muted-foreground">{description ? `${memberCountLabel(memberCount)} · ${description}` : memberCountLabel(memberCount)}</p>
              </div>
              <Button size="sm" variant="outline" disabled={joining !== null} aria-label={`Join ${channel.name}`} onClick={() => void join(channel)}>
                {joining === channel.id ? "Joining..." : "Join"}
              </Button>
            </li>
          ))}
        </ul>
      )}
    </Dialog>
  );
}
