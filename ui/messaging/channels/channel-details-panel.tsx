/**
 * `ChannelDetailsPanel` ("Channel Information"): the channel's overview with
 * renaming and its description, its members with presence, adding members to
 * private channels, removing them, leaving and deleting. Shown as a sheet from
 * the right.
 */
import { useCallback, useEffect, useRef, useState, type KeyboardEvent } from "react";
import { Dialog as DialogPrimitive } from "radix-ui";
import { Globe, Lock, MessageCircle, X } from "lucide-react";
import { useStore } from "zustand";
import { useSidebarData } from "../../app/sidebar-data";
import { Alert } from "../../components/alert";
import { Button } from "../../components/button";
import { ConfirmDialog } from "../../components/confirm-dialog";
import { Input } from "../../components/input";
import { Spinner } from "../../components/spinner";
import { Tabs, TabsContent, TabsList, TabsTrigger } from "../../components/tabs";
import { Textarea } from "../../components/textarea";
import { errorMessage } from "../../shared/error-message";
import type { Channel } from "../chat-api/wire";
import { PresenceDot } from "../sidebar/presence-dot";
import { AddMemberSection } from "./add-member-section";
import {
  applyPresence,
  CHANNEL_NAME_LIMIT,
  channelAvatar,
  channelKind,
  describeAs,
  DESCRIPTION_LIMIT,
  isGeneral,
  mayManage,
  memberCountLabel,
  memberInitials,
  memberName,
  renameTo,
  type ChannelMember,
} from "./channel-model";
import { channelsApi, type ChannelsApi } from "./channels-api";
import { expectChannelGone, forgetChannelGone } from "./channel-notice";
import { memberChangesStore } from "./member-changes";

export const SESSION_EXPIRED = "Your session expired. Please sign in again.";

export interface ChannelDetailsPanelProps {
  open: boolean;
  onOpenChange(open: boolean): void;
  channel: Channel;
  api?: ChannelsApi;
}

type Confirm = "delete" | "leave" | null;

export function ChannelDetailsPanel({ open, onOpenChange, channel, api = channelsApi }: ChannelDetailsPanelProps) {
  const data = useSidebarData();
  const { token, currentUserId, currentRole, presence } = data;
  const [members, setMembers] = useState<ChannelMember[]>([]);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [editingName, setEditingName] = useState(false);
  const [nameDraft, setNameDraft] = useState(channel.name);
  const [savingName, setSavingName] = useState(false);
  const [editingDescription, setEditingDescription] = useState(false);
  const [descriptionDraft, setDescriptionDraft] = useState(channel.description ?? "");
  const [confirm, setConfirm] = useState<Confirm>(null);
  const [busy, setBusy] = useState(false);
  const revision = useStore(memberChangesStore, (state) => state.revisions[channel.id] ?? 0);
  const loadNumber = useRef(0);

  const kind = channelKind(channel);
  const manager = mayManage(channel, currentUserId, currentRole);
  const general = isGeneral(channel);

  const loadMembers = useCallback(async () => {
    const number = ++loadNumber.current;
    setLoading(true);
    setError(null);
    try {
      if (!token) throw new Error(SESSION_EXPIRED);
      const listed = await api.listMembers(token, channel.id);
      if (number !== loadNumber.current) return;
      setMembers(listed);
      if (listed.length > 0) {
        const users = await api.queryPresence(token, listed.map((member) => member.id));
        if (number === loadNumber.current) setMembers(applyPresence(listed, users));
      }
    } catch (failure) {
      if (number === loadNumber.current) setError(errorMessage(failure, "Failed to load members"));
    } finally {
      if (number === loadNumber.current) setLoading(false);
    }
  }, [api, channel.id, token]);

  useEffect(() => {
    // eslint-disable-next-line react-hooks/set-state-in-effect -- each opening (and each membership change) reloads the list from the service
    if (open) void loadMembers();
  }, [open, loadMembers, revision]);

  // A change of the channel (here or pushed by someone else) ends the edits and shows the new texts.
  const [shownFor, setShownFor] = useState({ id: channel.id, name: channel.name, description: channel.description });
  if (shownFor.id !== channel.id || shownFor.name !== channel.name || shownFor.description !== channel.description) {
    setShownFor({ id: channel.id, name: channel.name, description: channel.description });
    setEditingName(false);
    setEditingDescription(false);
    setNameDraft(channel.name);
    setDescriptionDraft(channel.description ?? "");
  }

  // Presence pushed while the panel is open updates the listed members.
  const shown = members.map((member) => (Object.hasOwn(presence, member.id) ? { ...member, presence: presence[member.id] ?? member.presence } : member));

  const saveName = async () => {
    const name = renameTo(nameDraft, channel.name);
    if (name === null) {
      setEditingName(false);
      setNameDraft(channel.name);
      return;
    }
    if (!token) {
      setError(SESSION_EXPIRED);
      return;
    }
    setSavingName(true);
    try {
      await api.update(token, channel.id, { name });
      data.channelUpdated?.({ name });
      setEditingName(false);
    } catch (failure) {
      setError(errorMessage(failure, "Failed to update name"));
      setNameDraft(channel.name);
    } finally {
      setSavingName(false);
    }
  };

  const saveDescription = async () => {
    const description = describeAs(descriptionDraft, channel.description);
    if (description === undefined) {
      setEditingDescription(false);
      return;
    }
    if (!token) {
      setError(SESSION_EXPIRED);
      return;
    }
    try {
      await api.update(token, channel.id, { description });
      data.channelUpdated?.(description === null ? { description: undefined } : { description });
      setEditingDescription(false);
    } catch (failure) {
      setError(errorMessage(failure, "Failed to update description"));
      setDescriptionDraft(channel.description ?? "");
    }
  };

  const runConfirmed = async () => {
    if (!confirm) return;
    if (!token) {
      setError(SESSION_EXPIRED);
      setConfirm(null);
      return;
    }
    setBusy(true);
    try {
      expectChannelGone(channel.id);
      if (confirm === "delete") await api.remove(token, channel.id);
      else await api.leave(token, channel.id);
      setConfirm(null);
      onOpenChange(false);
      data.channelDeleted?.();
    } catch (failure) {
      forgetChannelGone(channel.id);
      setError(errorMessage(failure, confirm === "delete" ? "Failed to delete channel" : "Failed to leave channel"));
      setConfirm(null);
    } finally {
      setBusy(false);
    }
  };

  const removeMember = async (member: ChannelMember) => {
    if (!token) {
      setError(SESSION_EXPIRED);
      return;
    }
    try {
      await api.removeMember(token, channel.id, member.id);
      await loadMembers();
    } catch (failure) {
      setError(errorMessage(failure, "Failed to remove member"));
    }
  };

  const onNameKey = (event: KeyboardEvent) => {
    if (event.key === "Enter") {
      event.preventDefault();
      void saveName();
    } else if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      setEditingName(false);
      setNameDraft(channel.name);
    }
  };

  const TypeIcon = channel.is_dm ? MessageCircle : channel.is_public ? Globe : Lock;
  const count = members.length;

  return (
    <DialogPrimitive.Root open={open} onOpenChange={onOpenChange}>
      <DialogPrimitive.Portal>
        <DialogPrimitive.Overlay className="fixed inset-0 z-40 bg-overlay animate-fade-in" />
        <DialogPrimitive.Content
          data-testid="channel-details"
          className="fixed inset-y-0 right-0 z-40 flex w-full max-w-[28rem] flex-col border-l border-border bg-surface-raised shadow-pop animate-slide-in-right focus:outline-none"
        >
          <div className="flex items-start justify-between gap-3 border-b border-border px-5 py-4">
            <div>
              <DialogPrimitive.Title className="text-base font-semibold">Channel Information</DialogPrimitive.Title>
              <DialogPrimitive.Description className="text-sm text-muted-foreground">View and manage channel details</DialogPrimitive.Description>
            </div>
            <DialogPrimitive.Close aria-label="Close panel" className="rounded-md p-1 text-muted-foreground hover:bg-muted hover:text-foreground">
              <X className="size-4" />
            </DialogPrimitive.Close>
          </div>
          <div className="min-h-0 flex-1 overflow-y-auto px-5 py-4">
            {error && (
              <div className="mb-4">
                <Alert tone="destructive">{error}</Alert>
              </div>
            )}
            <div className="flex items-center gap-3" data-channel-overview="">
              <div className="flex size-12 shrink-0 items-center justify-center rounded-xl bg-muted text-lg font-semibold text-muted-foreground" aria-hidden>
                {channelAvatar(channel)}
              </div>
              <div className="min-w-0 flex-1">
                <div className="text-xs font-medium uppercase tracking-wide text-muted-foreground">{kind.headingLabel}</div>
                {editingName ? (
                  <div className="mt-1 flex items-center gap-2">
                    <Input
                      autoFocus
                      aria-label="Channel name"
                      maxLength={CHANNEL_NAME_LIMIT}
                      value={nameDraft}
                      disabled={savingName}
                      onChange={(event) => setNameDraft(event.target.value)}
                      onKeyDown={onNameKey}
                      className="h-8"
                    />
                    <Button size="sm" disabled={savingName} onClick={() => void saveName()}>
                      {savingName ? "Saving..." : "Save"}
                    </Button>
                    <Button
                      size="sm"
                      variant="outline"
                      disabled={savingName}
                      onClick={() => {
                        setEditingName(false);
                        setNameDraft(channel.name);
                      }}
                    >
                      Cancel
                    </Button>
                  </div>
                ) : !channel.is_dm && manager ? (
                  <button type="button" title="Click to edit" className="truncate text-lg font-semibold hover:underline" data-channel-heading="" onClick={() => setEditingName(true)}>
                    {kind.heading}
                  </button>
                ) : (
                  <h3 className="truncate text-lg font-semibold" data-channel-heading="">
                    {kind.heading}
                  </h3>
                )}
                {!channel.is_dm && channel.description && <p className="truncate text-sm text-muted-foreground">{channel.description}</p>}
                <div className="mt-1 flex items-center gap-1.5 text-xs text-muted-foreground">
                  <TypeIcon className="size-3.5" aria-hidden />
                  <span>{kind.typeLabel}</span>
                  <span aria-hidden>·</span>
                  <span data-member-count="">{memberCountLabel(count)}</span>
                </div>
              </div>
            </div>

            <Tabs defaultValue="about" className="mt-5">
              <TabsList>
                <TabsTrigger value="about">About</TabsTrigger>
                <TabsTrigger value="members">Members</TabsTrigger>
              </TabsList>
              <TabsContent value="about">
                <dl className="grid grid-cols-[7rem_1fr] gap-x-3 gap-y-2 text-sm">
                  <dt className="text-muted-foreground">Type</dt>
                  <dd>{kind.typeLabel}</dd>
                  <dt className="text-muted-foreground">Members</dt>
                  <dd>{count}</dd>
                  {!channel.is_dm && (
                    <>
                      <dt className="text-muted-foreground">Description</dt>
                      <dd>
                        {editingDescription ? (
                          <div className="flex flex-col gap-2">
                            <Textarea
                              autoFocus
                              rows={3}
                              aria-label="Description"
                              maxLength={DESCRIPTION_LIMIT}
                              placeholder="Add a description..."
                              value={descriptionDraft}
                              onChange={(event) => setDescriptionDraft(event.target.value)}
                              onKeyDown={(event) => {
                                if (event.key !== "Escape") return;
                                event.preventDefault();
                                event.stopPropagation();
                                setEditingDescription(false);
                                setDescriptionDraft(channel.description ?? "");
                              }}
                            />
                            <div className="flex gap-2">
                              <Button size="sm" onClick={() => void saveDescription()}>
                                Save
                              </Button>
                              <Button
                                size="sm"
                                variant="outline"
                                onClick={() => {
                                  setEditingDescription(false);
                                  setDescriptionDraft(channel.description ?? "");
                                }}
                              >
                                Cancel
                              </Button>
                            </div>
                          </div>
                        ) : (
                          <button
                            type="button"
                            title="Click to edit"
                            className="text-left hover:underline"
                            data-channel-description=""
                            onClick={() => setEditingDescription(true)}
                          >
                            {channel.description ? channel.description : <span className="text-muted-foreground">Add a description...</span>}
                          </button>
                        )}
                        {!editingDescription && !channel.description && <span className="sr-only">No description set</span>}
                      </dd>
                    </>
                  )}
                </dl>
                {!channel.is_dm && !general && (
                  <div className="mt-6 flex flex-wrap gap-2 border-t border-border pt-4">
                    <Button variant="outline" onClick={() => setConfirm("leave")}>
                      Leave Channel
                    </Button>
                    {manager && (
                      <Button variant="destructive" onClick={() => setConfirm("delete")}>
                        Delete Channel
                      </Button>
                    )}
                  </div>
                )}
              </TabsContent>
              <TabsContent value="members">
                <h4 className="mb-2 text-sm font-semibold">{`Members (${count})`}</h4>
                {!channel.is_dm && !channel.is_public && (
                  <AddMemberSection channel={channel} channelMembers={members} api={api} onAdded={() => void loadMembers()} />
                )}
                {loading && members.length === 0 ? (
                  <div className="flex justify-center py-6">
                    <Spinner label="Loading members" />
                  </div>
                ) : members.length === 0 ? (
                  <p className="py-4 text-sm text-muted-foreground">No members found</p>
                ) : (
                  <ul className="mt-2 flex flex-col gap-1" aria-label="Channel members">
                    {shown.map((member) => (
                      <li key={member.id} className="flex items-center gap-3 rounded-md px-2 py-1.5 hover:bg-muted" data-member-id={member.id}>
                        <span className="relative flex size-8 shrink-0 items-center justify-center rounded-full bg-muted text-xs font-semibold">
                          {memberInitials(member)}
                          <PresenceDot presence={member.presence} />
                        </span>
                        <span className="min-w-0 flex-1">
                          <span className="block truncate text-sm font-medium">{memberName(member)}</span>
                          <span className="block truncate text-xs text-muted-foreground">{member.email}</span>
                        </span>
                        {manager && !channel.is_public && !channel.is_dm && member.id !== currentUserId && (
                          <Button size="sm" variant="ghost" aria-label={`Remove ${memberName(member)}`} onClick={() => void removeMember(member)}>
                            Remove
                          </Button>
                        )}
                      </li>
                    ))}
                  </ul>
                )}
              </TabsContent>
            </Tabs>
          </div>
          <ConfirmDialog
            open={confirm !== null}
            title={confirm === "delete" ? "Delete Channel?" : "Leave Channel?"}
            description={
              confirm === "delete"
                ? `Are you sure you want to delete #${channel.name}? This action cannot be undone. All messages and data in this channel will be permanently deleted.`
                : `Leave #${channel.name}? You will stop receiving its messages.${channel.is_public ? "" : " Someone in it must add you again for you to return."}`
            }
            confirmLabel={confirm === "delete" ? "Delete Channel" : "Leave Channel"}
            busyLabel={confirm === "delete" ? "Deleting..." : "Leaving..."}
            tone="destructive"
            busy={busy}
            onConfirm={() => void runConfirmed()}
            onClose={() => setConfirm(null)}
          />
        </DialogPrimitive.Content>
      </DialogPrimitive.Portal>
    </DialogPrimitive.Root>
  );
}
