import { useState, type FormEvent } from "react";
import { Check, Plus, X } from "lucide-react";
import { Alert } from "../../components/alert";
import { Button } from "../../components/button";
import { Input } from "../../components/input";
import {
  inviteSubmitLabel,
  MAX_INVITE_ROWS,
  offersSkip,
  validateInviteRow,
  validInviteAddresses,
  type InviteResults,
  type InviteRow,
} from "./onboarding-data";

export interface TeammateInviteFormProps {
  onChange: (emails: string[]) => void;
  onSend: (emails: string[]) => Promise<void>;
  onSkip: () => void;
  isLoading: boolean;
  error: string | null;
  inviteResults: InviteResults | null;
}

/** Up to ten teammate addresses, each checked as typed; the valid ones go out together. */
export function TeammateInviteForm({ onChange, onSend, onSkip, isLoading, error, inviteResults }: TeammateInviteFormProps) {
  const [rows, setRows] = useState<InviteRow[]>([validateInviteRow("")]);

  const update = (next: InviteRow[]) => {
    setRows(next);
    onChange(validInviteAddresses(next));
  };

  const valid = validInviteAddresses(rows);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (isLoading) return;
    if (valid.length === 0) {
      onSkip();
      return;
    }
    onChange(valid);
    try {
      await onSend(valid);
    } catch {
      // The error shows through `error`; the rows stay as typed.
    }
  };

  if (inviteResults) {
    const { sent, warnings, failed } = inviteResults;
    return (
      <div className="flex flex-col gap-5">
        <div className="flex flex-col gap-1.5">
          <h1 className="text-2xl font-semibold tracking-tight">Invitations sent!</h1>
          <p className="text-sm text-muted-foreground">Your teammates will receive an email to join your workspace</p>
        </div>
        {sent > 0 && <Alert tone="success">{`${sent} ${sent > 1 ? "invitations" : "invitation"} sent successfully`}</Alert>}
        {warnings.length > 0 && (
          <Alert tone="warning" title="A few invitations replaced older pending invite links:">
            <ul>
              {warnings.map((w) => (
                <li key={w.email}>{`${w.email}: ${w.warning}`}</li>
              ))}
            </ul>
          </Alert>
        )}
        {failed.length > 0 && (
          <Alert tone="destructive" title="Some invitations couldn't be sent:">
            <ul>
              {failed.map((f, index) => (
                <li key={`${f.email}-${index}`}>{`${f.email}: ${f.error}`}</li>
              ))}
            </ul>
          </Alert>
        )}
        <Button size="lg" onClick={onSkip}>
          Get started
        </Button>
      </div>
    );
  }

  return (
    <form onSubmit={(event) => void submit(event)} className="flex flex-col gap-5" noValidate>
      <div className="flex flex-col gap-1.5">
        <h1 className="text-2xl font-semibold tracking-tight">Invite your team</h1>
        <p className="text-sm font-medium">Collaboration is better with your teammates</p>
        <p className="text-sm text-muted-foreground">Invite teammates to collaborate on channels, messages, and more</p>
      </div>
      <div className="flex flex-col gap-2" role="group" aria-label="Team member emails">
        <div className="flex items-center justify-between">
          <span className="text-[13px] font-medium">Team member emails</span>
          {valid.length > 0 && <span className="text-xs text-success">{`${valid.length} ready to send`}</span>}
        </div>
        {rows.map((row, index) => (
          <div key={index} className="flex flex-col gap-1">
            <div className="flex items-center gap-2">
              <div className="relative flex-1">
                <Input
                  type="email"
                  aria-label={`Teammate email ${index + 1}`}
                  placeholder="teammate@company.com"
                  value={row.value}
                  invalid={row.error !== null}
                  disabled={isLoading}
                  onChange={(event) => update(rows.map((r, i) => (i === index ? validateInviteRow(event.target.value) : r)))}
                  onBlur={() => {
                    if (row.value !== "") update(rows.map((r, i) => (i === index ? validateInviteRow(r.value) : r)));
                  }}
                />
                {row.isValid && <Check className="absolute right-3 top-1/2 size-4 -translate-y-1/2 text-success" aria-label="Valid" />}
              </div>
              {rows.length > 1 && (
                <Button
                  variant="ghost"
                  size="icon-sm"
                  aria-label={`Remove teammate ${index + 1}`}
                  disabled={isLoading}
                  onClick={() => update(rows.filter((_, i) => i !== index))}
                >
                  <X />
                </Button>
              )}
            </div>
            {row.error && <p className="text-xs text-destructive">{row.error}</p>}
          </div>
        ))}
        <div className="flex items-center gap-3">
          <Button
            variant="ghost"
            size="sm"
            disabled={rows.length >= MAX_INVITE_ROWS || isLoading}
            onClick={() => update([...rows, validateInviteRow("")])}
          >
            <Plus />
            Add another teammate
          </Button>
          {rows.length >= MAX_INVITE_ROWS && <span className="text-xs text-muted-foreground">Add up to 10 teammates at a time.</span>}
        </div>
      </div>
      {error && <Alert tone="destructive">{error}</Alert>}
      <div className="flex flex-col gap-2">
        <Button type="submit" size="lg" disabled={isLoading}>
          {inviteSubmitLabel(valid.length, isLoading)}
        </Button>
        {offersSkip(rows) && (
          <Button variant="ghost" disabled={isLoading} onClick={onSkip}>
            Skip for now
          </Button>
        )}
      </div>
    </form>
  );
}
