/** `AddMemberSection`: "Add Members" opens a searchable list of workspace members not yet in the private channel. */
import { useEffect, useState } from "react";
import { UserPlus } from "lucide-react";
import { useSidebarData } from "../../app/sidebar-data";
import { Button } from "../../components/button";
import { Input } from "../../components/input";
import { Spinner } from "../../components/spinner";
import { errorMessage } from "../../shared/error-message";
import type { Channel } from "../chat-api/wire";
import { addCandidates, emptyCandidatesText, memberInitials, memberName, type ChannelMember } from "./channel-model";
import type { ChannelsApi } from "./channels-api";

export interface AddMemberSectionProps {
  channel: Channel;
  channelMembers: readonly ChannelMember[];
  api: ChannelsApi;
  onAdded(): void;
}

export function AddMemberSection({ channel, channelMembers, api, onAdded }: AddMemberSectionProps) {
  const { token, workspaceId } = useSidebarData();
  const orgId = channel.org_id || workspaceId;
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState("");
  const [workspace, setWorkspace] = useState<ChannelMember[] | null>(null);
  const [adding, setAdding] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    if (!open || !token || !orgId) return;
    let current = true;
    api.workspaceMembers(token, orgId).then(
      (members) => {
        if (current) setWorkspace(members);
      },
      (failure: unknown) => {
        console.error("[AddMemberSection] Error fetching org members:", failure);
        if (current) setError(errorMessage(failure, "Failed to fetch org members"));
      },
    );
    return () => {
      current = false;
    };
  }, [open, token, orgId, api]);

  const add = async (member: ChannelMember) => {
    if (!token || adding) return;
    setAdding(member.id);
    setError(null);
    try {
      await api.invite(token, channel.id, member.id);
      setOpen(false);
      setQuery("");
      onAdded();
    } catch (failure) {
      console.error("[AddMemberSection] Error adding member:", failure);
      setError(errorMessage(failure, "Failed to add member"));
    } finally {
      setAdding(null);
    }
  };

  const candidates = workspace ? addCandidates(workspace, channelMembers, query) : [];

  return (
    <div className="mb-3" data-add-member-section="">
      <Button variant="outline" size="sm" onClick={() => setOpen((value) => !value)} aria-expanded={open}>
        <UserPlus />
        Add Members
      </Button>
      {open && (
        <div className="mt-2 rounded-control border border-border p-2" role="dialog" aria-label="Add members">
          <Input autoFocus placeholder="Search members..." value={query} onChange={(event) => setQuery(event.target.value)} className="h-8" />
          {workspace === null && !error ? (
            <div className="flex justify-center py-3">
              <Spinner label="Loading members" />
            </div>
          ) : candidates.length === 0 && workspace ? (
            <p className="px-1 py-3 text-sm text-muted-foreground">{emptyCandidatesText(workspace.length)}</p>
          ) : (
            <ul className="mt-2 flex max-h-60 flex-col gap-0.5 overflow-y-auto" aria-label="Workspace members">
              {candidates.map((member) => (
                <li key={member.id}>
                  <button
                    type="button"
                    disabled={adding !== null}
                    onClick={() => void add(member)}
                    className="flex w-full items-center gap-3 rounded-md px-2 py-1.5 text-left hover:bg-muted disabled:opacity-60"
                  >
                    <span className="flex size-7 shrink-0 items-center justify-center rounded-full bg-muted text-[11px] font-semibold">{memberInitials(member)}</span>
                    <span className="min-w-0 flex-1">
                      <span className="block truncate text-sm font-medium">{memberName(member)}</span>
                      <span className="block truncate text-xs text-muted-foreground">{member.email}</span>
                    </span>
                    {adding === member.id && <Spinner />}
                  </button>
                </li>
              ))}
            </ul>
          )}
        </div>
      )}
      {error && <p className="mt-1 text-sm text-destructive">{error}</p>}
    </div>
  );
}
