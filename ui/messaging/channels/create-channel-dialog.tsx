/** "Create Channel": name, description and visibility; the new channel is listed and opened. */
import { useState, type FormEvent } from "react";
import { Globe, Lock } from "lucide-react";
import { useSidebarData } from "../../app/sidebar-data";
import type { DialogSlotProps } from "../../app/shell-views";
import { Button } from "../../components/button";
import { cn } from "../../components/cn";
import { ConfirmDialog } from "../../components/confirm-dialog";
import { Dialog } from "../../components/dialog";
import { Input } from "../../components/input";
import { Textarea } from "../../components/textarea";
import { errorMessage } from "../../shared/error-message";
import { CHANNEL_NAME_LIMIT, createChannelBody, DESCRIPTION_LIMIT } from "./channel-model";
import { channelsApi } from "./channels-api";

const VISIBILITY = [
  { value: true, label: "Public", hint: "All organization members can access", icon: Globe },
  { value: false, label: "Private", hint: "Only invited members can access", icon: Lock },
] as const;

export function CreateChannelDialog({ open, onClose }: DialogSlotProps) {
  const data = useSidebarData();
  const [name, setName] = useState("");
  const [description, setDescription] = useState("");
  const [isPublic, setIsPublic] = useState(true);
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);

  const close = () => {
    setName("");
    setDescription("");
    setIsPublic(true);
    onClose();
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const orgId = data.workspaceId;
    const body = orgId ? createChannelBody({ name, description, isPublic }, orgId) : null;
    if (!body || busy) return;
    setBusy(true);
    try {
      if (!data.token) throw new Error("Your session expired. Please sign in again.");
      const { channel } = await channelsApi.createChannel(data.token, body);
      data.channelCreated?.({ ...channel, org_id: channel.org_id || body.orgId });
      close();
    } catch (error) {
      console.error("Failed to create channel:", error);
      setFailure(`Failed to create channel: ${errorMessage(error, "Unknown error")}`);
    } finally {
      setBusy(false);
    }
  };

  return (
    <>
      <Dialog
        open={open}
        onOpenChange={(next) => (next ? undefined : close())}
        locked={busy}
        title="Create Channel"
        description="Create a new channel for your organization to start conversations"
      >
        <form className="flex flex-col gap-4" onSubmit={(event) => void submit(event)} data-testid="create-channel-form">
          <label className="flex flex-col gap-1.5 text-sm font-medium">
            Channel name *
            <Input
              autoFocus
              required
              maxLength={CHANNEL_NAME_LIMIT}
              placeholder="e.g. team-announcements"
              value={name}
              disabled={busy}
              onChange={(event) => setName(event.target.value)}
            />
          </label>
          <label className="flex flex-col gap-1.5 text-sm font-medium">
            Description (optional)
            <Textarea
              rows={3}
              maxLength={DESCRIPTION_LIMIT}
              placeholder="What is this channel about?"
              value={description}
              disabled={busy}
              onChange={(event) => setDescription(event.target.value)}
            />
          </label>
          <fieldset className="flex flex-col gap-1.5" disabled={busy}>
            <legend className="mb-1.5 text-sm font-medium">Visibility</legend>
            <div className="grid grid-cols-2 gap-2" role="radiogroup" aria-label="Visibility">
              {VISIBILITY.map((option) => (
                <button
                  key={option.label}
                  type="button"
                  role="radio"
                  aria-checked={isPublic === option.value}
                  onClick={() => setIsPublic(option.value)}
                  className={cn(
                    "flex flex-col items-start gap-1 rounded-control border p-3 text-left text-sm transition-colors",
                    isPublic === option.value ? "border-ring bg-accent-soft" : "border-border hover:border-input",
                  )}
                >
                  <span className="flex items-center gap-1.5 font-medium">
                    <option.icon className="size-4" aria-hidden />
                    {option.label}
                  </span>
                  <span className="text-xs text-muted-foreground">{option.hint}</span>
                </button>
              ))}
            </div>
          </fieldset>
          <div className="mt-1 flex justify-end gap-2">
            <Button type="button" variant="outline" disabled={busy} onClick={close}>
              Cancel
            </Button>
            <Button type="submit" disabled={busy}>
              {busy ? "Creating..." : "Create Channel"}
            </Button>
          </div>
        </form>
      </Dialog>
      <ConfirmDialog
        open={failure !== null}
        title="Channel not created"
        description={failure}
        confirmLabel="OK"
        showCancel={false}
        onConfirm={() => setFailure(null)}
        onClose={() => setFailure(null)}
      />
    </>
  );
}
