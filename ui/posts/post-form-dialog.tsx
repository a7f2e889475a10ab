/**
 * The create and edit dialogs of a post: a title and the post editor. The
 * submit button needs a title and content that are not blank; while sending,
 * the fields are disabled and the dialog cannot be closed.
 */
import { useState } from "react";
import { Alert } from "../components/alert";
import { Button } from "../components/button";
import { Dialog } from "../components/dialog";
import { Input } from "../components/input";
import { PostEditor } from "./post-editor";
import { canSubmitPost } from "./records";

const TEXTS = {
  create: {
    title: "Create New Post",
    description: "Share knowledge, updates, or announcements with your team",
    submit: "Create Post",
    busy: "Creating...",
  },
  edit: {
    title: "Edit Post",
    description: "Update your post content",
    submit: "Save Changes",
    busy: "Saving...",
  },
} as const;

export interface PostFormDialogProps {
  mode: "create" | "edit";
  open: boolean;
  onClose: () => void;
  initialTitle?: string;
  initialContent?: string;
  /** Answers whether the post was saved; a saved post closes the dialog. */
  onSubmit: (title: string, content: string) => Promise<boolean>;
  /** Shown under the fields after a failed save. */
  failureText?: string;
}

export function PostFormDialog(props: PostFormDialogProps) {
  const { mode, open, onClose } = props;
  const texts = TEXTS[mode];
  const [busy, setBusy] = useState(false);
  return (
    <Dialog
      open={open}
      onOpenChange={(next) => {
        if (!next && !busy) onClose();
      }}
      locked={busy}
      title={texts.title}
      description={texts.description}
      className="max-w-2xl"
    >
      {/* The body mounts with each opening, so every opening starts from the record's fields. */}
      <PostForm {...props} busy={busy} setBusy={setBusy} />
    </Dialog>
  );
}

function PostForm({
  mode,
  onClose,
  initialTitle = "",
  initialContent = "",
  onSubmit,
  failureText,
  busy,
  setBusy,
}: PostFormDialogProps & { busy: boolean; setBusy: (busy: boolean) => void }) {
  const texts = TEXTS[mode];
  const [title, setTitle] = useState(initialTitle);
  const [content, setContent] = useState(initialContent);
  const [failed, setFailed] = useState(false);

  const ready = canSubmitPost(title, content) && !busy;
  const submit = async () => {
    if (!ready) return;
    setBusy(true);
    setFailed(false);
    const saved = await onSubmit(title.trim(), content);
    setBusy(false);
    if (saved) {
      setTitle("");
      setContent("");
      onClose();
    } else {
      setFailed(true);
    }
  };

  return (
    <form
      className="flex flex-col gap-4"
      onSubmit={(event) => {
        event.preventDefault();
        void submit();
      }}
    >
      <label className="flex flex-col gap-1.5 text-sm font-medium">
        Title
        <Input
          autoFocus
          value={title}
          disabled={busy}
          maxLength={200}
          placeholder="Enter post title..."
          onChange={(event) => setTitle(event.target.value)}
        />
      </label>
      <div className="flex flex-col gap-1.5 text-sm font-medium">
        <span>Content</span>
        <PostEditor
          editable
          disabled={busy}
          content={initialContent}
          label="Content"
          placeholder="Write your post content..."
          onChange={setContent}
          onSubmitShortcut={() => void submit()}
          className="max-h-[50vh] overflow-y-auto font-normal"
        />
      </div>
      {failed && failureText ? <Alert tone="destructive">{failureText}</Alert> : null}
      <div className="mt-1 flex flex-wrap justify-end gap-2">
        <Button variant="outline" disabled={busy} onClick={onClose}>
          Cancel
        </Button>
        <Button type="submit" disabled={!ready}>
          {busy ? texts.busy : texts.submit}
        </Button>
      </div>
    </form>
  );
}
