/** "Create Poll": a question and 2 to 10 options; the poll message arrives through the channel's events. */
import { useState, type FormEvent } from "react";
import { Plus, X } from "lucide-react";
import { Button } from "../../components/button";
import { Dialog } from "../../components/dialog";
import { Input } from "../../components/input";
import { errorMessage } from "../../shared/error-message";
import { addOption, emptyPollForm, MAX_OPTIONS, MIN_OPTIONS, OPTION_LIMIT, pollSubmission, QUESTION_LIMIT, removeOption, setOption } from "./poll-form";

export interface PollDialogProps {
  open: boolean;
  onClose(): void;
  /** Sends the poll; a failure's message is shown in the dialog. */
  onCreate(question: string, options: string[]): Promise<unknown>;
}

export function PollDialog({ open, onClose, onCreate }: PollDialogProps) {
  const [form, setForm] = useState(emptyPollForm);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const close = () => {
    if (busy) return;
    setForm(emptyPollForm());
    setError(null);
    onClose();
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    setError(null);
    const submission = pollSubmission(form);
    if (!submission.ok) {
      setError(submission.error);
      return;
    }
    setBusy(true);
    try {
      await onCreate(submission.question, submission.options);
      setForm(emptyPollForm());
      onClose();
    } catch (failure) {
      setError(errorMessage(failure, "Failed to create poll"));
    } finally {
      setBusy(false);
    }
  };

  return (
    <Dialog open={open} onOpenChange={(next) => (next ? undefined : close())} locked={busy} title="Create Poll">
      <form className="flex flex-col gap-4" onSubmit={(event) => void submit(event)} data-testid="poll-form" noValidate>
        <label className="flex flex-col gap-1.5 text-sm font-medium">
          <span>
            Question <span className="text-destructive">*</span>
          </span>
          <Input
            autoFocus
            maxLength={QUESTION_LIMIT}
            placeholder="What would you like to ask?"
            value={form.question}
            disabled={busy}
            onChange={(event) => setForm({ ...form, question: event.target.value })}
          />
        </label>
        <fieldset className="flex flex-col gap-2" disabled={busy}>
          <legend className="mb-1.5 text-sm font-medium">
            Options <span className="text-destructive">*</span> <span className="font-normal text-muted-foreground">(at least 2 required)</span>
          </legend>
          {form.options.map((option, index) => (
            <div key={index} className="flex items-center gap-2">
              <Input
                maxLength={OPTION_LIMIT}
                placeholder={`Option ${index + 1}`}
                value={option}
                onChange={(event) => setForm(setOption(form, index, event.target.value))}
              />
              {form.options.length > MIN_OPTIONS && (
                <Button type="button" variant="ghost" size="icon-sm" aria-label={`Remove option ${index + 1}`} onClick={() => setForm(removeOption(form, index))}>
                  <X />
                </Button>
              )}
            </div>
          ))}
          {form.options.length < MAX_OPTIONS ? (
            <Button type="button" variant="outline" size="sm" className="self-start" onClick={() => setForm(addOption(form))}>
              <Plus />
              Add Option
            </Button>
          ) : (
            <p className="text-xs text-muted-foreground">Maximum 10 options allowed</p>
          )}
        </fieldset>
        {error && (
          <p className="text-sm text-destructive" role="alert">
            {error}
          </p>
        )}
        <div className="flex justify-end gap-2">
          <Button type="button" variant="outline" disabled={busy} onClick={close}>
            Cancel
          </Button>
          <Button type="submit" disabled={busy}>
            {busy ? "Creating..." : "Create Poll"}
          </Button>
        </div>
      </form>
    </Dialog>
  );
}
