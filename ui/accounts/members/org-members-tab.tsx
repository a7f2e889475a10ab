import { useState } from "react";
import { Crown, Plus, ShieldCheck, User, X } from "lucide-react";
import { Alert } from "../../components/alert";
import { Badge } from "../../components/badge";
import { Button } from "../../components/button";
import { ConfirmDialog } from "../../components/confirm-dialog";
import { Input } from "../../components/input";
import { Spinner } from "../../components/spinner";
import { errorMessage } from "../../shared/error-message";
import { membersApi } from "./members-api";
import {
  ACTION_LABELS,
  canInvite,
  confirmationText,
  expiresText,
  inviteAddresses,
  inviteRowErrors,
  isLastOwner,
  lastRequestedText,
  memberActions,
  memberInitials,
  memberName,
  resultBadge,
  resultLine,
  sendButtonLabel,
  sendResultRows,
  type Confirmation,
  type Member,
  type SendResultRow,
} from "./members-data";
import { useMembersTab } from "./use-members-tab";

export interface OrgMembersTabProps {
  orgId: string;
  token: string | null;
  currentUserId: string | null;
  role: string;
  onMembersUpdated(): void;
  onWorkspacesUpdated(): Promise<void> | void;
  /** Leaves the workspace; absent where leaving is not offered. */
  onLeave?: (orgId: string) => Promise<void>;
}

const ROLE_ICONS = { owner: Crown, admin: ShieldCheck, member: User } as const;

function SectionHeading({ title, line, loading }: { title: string; line?: string; loading?: boolean }) {
  return (
    <div className="flex items-start justify-between gap-2">
      <div>
        <h3 className="text-sm font-semibold text-foreground">{title}</h3>
        {line && <p className="text-xs text-muted-foreground">{line}</p>}
      </div>
      {loading && <Spinner label={`Loading ${title.toLowerCase()}`} />}
    </div>
  );
}

/** The workspace's people: invitations, access requests, members with their roles, and leaving. */
export function OrgMembersTab(props: OrgMembersTabProps) {
  const { orgId, token, currentUserId, role, onLeave } = props;
  const tab = useMembersTab(props);
  const { lists, loading, banner, actionKey } = tab;
  const [confirmation, setConfirmation] = useState<Confirmation | null>(null);
  const lastOwner = isLastOwner(lists.members, role, currentUserId);
  const busy = actionKey !== null;

  const confirm = async () => {
    if (!confirmation) return;
    if (confirmation.kind === "remove" || confirmation.kind === "transfer") {
      await tab.memberAction(confirmation.kind, confirmation.member);
    } else if (confirmation.kind === "revoke") {
      await tab.revoke(confirmation.invitation);
    } else {
      let left = false;
      await tab.runAction(
        "leave:",
        async () => {
          if (!onLeave) throw new Error("Leaving is not available here.");
          await onLeave(orgId);
          left = true;
          return "";
        },
        "Failed to leave workspace.",
      );
      if (left) return;
    }
    setConfirmation(null);
  };

  const texts = confirmation ? confirmationText(confirmation) : null;

  return (
    <div className="flex max-h-[60vh] flex-col gap-6 overflow-y-auto pr-1" data-testid="org-members-tab">
      {banner && banner.message !== "" && (
        <Alert tone={banner.variant === "destructive" ? "destructive" : "neutral"}>{banner.message}</Alert>
      )}

      {canInvite(role) && (
        <InviteSection
          orgId={orgId}
          token={token}
          onTyped={() => tab.setBanner(null)}
          onSent={async () => {
            await tab.reloadInvitations();
            props.onMembersUpdated();
          }}
        />
      )}

      {tab.manager && (
        <section className="flex flex-col gap-3" aria-label="Workspace Access Requests">
          <SectionHeading
            title="Workspace Access Requests"
            line="Approve or deny access requests before sending invitations manually."
            loading={loading.requests}
          />
          {lists.requests.length === 0 ? (
            <p className="text-sm text-muted-foreground">No pending access requests right now.</p>
          ) : (
            <ul className="flex flex-col divide-y divide-border rounded-control border border-border">
              {lists.requests.map((request) => {
                const running = actionKey === `approve:${request.id}` || actionKey === `deny:${request.id}`;
                return (
                  <li key={request.id} className="flex items-center justify-between gap-3 px-3 py-2">
                    <div className="min-w-0">
                      <p className="truncate text-sm font-medium">{request.requester_email}</p>
                      <p className="text-xs text-muted-foreground">{lastRequestedText(request.updated_at)}</p>
                    </div>
                    <div className="flex shrink-0 gap-2">
                      <Button size="sm" disabled={running || busy} onClick={() => void tab.review(request, "approve")}>
                        {actionKey === `approve:${request.id}` && <Spinner />}
                        Approve
                      </Button>
                      <Button size="sm" variant="outline" disabled={running || busy} onClick={() => void tab.review(request, "deny")}>
                        {actionKey === `deny:${request.id}` && <Spinner />}
                        Deny
                      </Button>
                    </div>
                  </li>
                );
              })}
            </ul>
          )}
        </section>
      )}

      {tab.manager && (
        <section className="flex flex-col gap-3" aria-label="Pending Invitations">
          <SectionHeading title="Pending Invitations" line="Revoke invite links that should no longer grant access." loading={loading.invitations} />
          {lists.invitations.length === 0 ? (
            <p className="text-sm text-muted-foreground">No pending invitations right now.</p>
          ) : (
            <ul className="flex flex-col divide-y divide-border rounded-control border border-border">
              {lists.invitations.map((invitation) => (
                <li key={invitation.id} className="flex items-center justify-between gap-3 px-3 py-2">
                  <div className="min-w-0">
                    <p className="truncate text-sm font-medium">{invitation.invitee_email}</p>
                    <p className="text-xs text-muted-foreground">{expiresText(invitation.remainingDays)}</p>
                  </div>
                  <div className="flex shrink-0 gap-2">
                    <Button size="sm" variant="outline" disabled={busy} onClick={() => void tab.resend(invitation)}>
                      {actionKey === `resend:${invitation.id}` && <Spinner />}
                      Resend
                    </Button>
                    <Button size="sm" variant="outline" disabled={busy} onClick={() => setConfirmation({ kind: "revoke", invitation })}>
                      Revoke
                    </Button>
                  </div>
                </li>
              ))}
            </ul>
          )}
        </section>
      )}

      <section className="flex flex-col gap-3" aria-label="Workspace Members">
        <SectionHeading title="Workspace Members" line="Manage roles, removals, and ownership transfer." loading={loading.members} />
        {lists.members !== null && lists.members.length === 0 && !loading.members ? (
          <p className="text-sm text-muted-foreground">No members found.</p>
        ) : (
          <ul className="flex flex-col divide-y divide-border rounded-control border border-border">
            {(lists.members ?? []).map((member) => (
              <MemberRow
                key={member.id}
                member={member}
                isSelf={member.id === currentUserId}
                viewerRole={role}
                viewerId={currentUserId}
                actionKey={actionKey}
                onAction={(action) => {
                  if (action === "remove" || action === "transfer") setConfirmation({ kind: action, member });
                  else void tab.memberAction(action, member);
                }}
              />
            ))}
          </ul>
        )}
      </section>

      <section className="flex flex-col gap-3" aria-label="Leave Workspace">
        <SectionHeading title="Leave Workspace" />
        {lastOwner ? (
          <>
            <p className="text-sm text-muted-foreground">You are the last owner of this workspace. Transfer ownership before you can leave.</p>
            <Alert tone="warning">Add or promote another owner first, then transfer ownership before leaving.</Alert>
          </>
        ) : (
          <p className="text-sm text-muted-foreground">You can leave this workspace at any time. If you are the last owner, transfer ownership first.</p>
        )}
        <div>
          <Button
            variant="destructive"
            disabled={!onLeave || actionKey === "leave:" || loading.members || lists.members === null || lastOwner}
            onClick={() => setConfirmation({ kind: "leave" })}
          >
            Leave workspace
          </Button>
        </div>
      </section>

      {texts && (
        <ConfirmDialog
          open
          title={texts.title}
          description={texts.description}
          confirmLabel={texts.confirmLabel}
          tone="destructive"
          busy={busy}
          onConfirm={() => void confirm()}
          onClose={() => setConfirmation(null)}
        />
      )}
    </div>
  );
}

function MemberRow({
  member,
  isSelf,
  viewerRole,
  viewerId,
  actionKey,
  onAction,
}: {
  member: Member;
  isSelf: boolean;
  viewerRole: string;
  viewerId: string | null;
  actionKey: string | null;
  onAction(action: ReturnType<typeof memberActions>[number]): void;
}) {
  const RoleIcon = ROLE_ICONS[member.role];
  const name = memberName(member);
  return (
    <li className="flex flex-wrap items-center justify-between gap-3 px-3 py-2" data-member-email={member.email}>
      <div className="flex min-w-48 flex-1 items-center gap-3">
        <span aria-hidden className="flex size-8 shrink-0 items-center justify-center rounded-full bg-muted text-xs font-semibold">
          {memberInitials(member)}
        </span>
        <div className="min-w-0">
          <p className="flex items-center gap-2 truncate text-sm font-medium">
            {name}
            {isSelf && <Badge tone="accent">You</Badge>}
            <Badge tone={member.role === "owner" ? "warning" : member.role === "admin" ? "success" : "neutral"} className="gap-1">
              <RoleIcon className="size-3" aria-hidden />
              {member.role}
            </Badge>
          </p>
          <p className="truncate text-xs text-muted-foreground">{member.email}</p>
        </div>
      </div>
      <div className="flex flex-wrap justify-end gap-2">
        {memberActions(viewerRole, viewerId, member).map((action) => {
          const running = actionKey === `${action}:${member.id}`;
          return (
            <Button
              key={action}
              size="sm"
              variant={action === "remove" ? "destructive" : "outline"}
              disabled={running || actionKey !== null}
              onClick={() => onAction(action)}
            >
              {running && <Spinner />}
              {ACTION_LABELS[action]}
            </Button>
          );
        })}
      </div>
    </li>
  );
}

function InviteSection({
  orgId,
  token,
  onTyped,
  onSent,
}: {
  orgId: string;
  token: string | null;
  onTyped(): void;
  onSent(): Promise<void>;
}) {
  const [rows, setRows] = useState<string[]>([""]);
  const [sending, setSending] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [rowErrors, setRowErrors] = useState<string[]>([]);
  const [results, setResults] = useState<SendResultRow[]>([]);

  const type = (index: number, value: string) => {
    setRows((current) => current.map((row, i) => (i === index ? value : row)));
    setResults([]);
    setError(null);
    setRowErrors([]);
    onTyped();
  };

  const send = async () => {
    if (sending) return;
    const problems = inviteRowErrors(rows);
    setRowErrors(problems);
    if (problems.length > 0) return;
    setSending(true);
    setError(null);
    try {
      const answer = await membersApi(token).sendInvitations(orgId, inviteAddresses(rows));
      setResults(sendResultRows(answer));
      setRows([""]);
      await onSent();
    } catch (caught) {
      console.error("[OrgMembersTab] Failed to send invitations:", caught);
      setError(errorMessage(caught, "Failed to send invitations."));
    } finally {
      setSending(false);
    }
  };

  return (
    <section className="flex flex-col gap-3" aria-label="Invite Members">
      <SectionHeading title="Invite Members" />
      <form
        className="flex flex-col gap-2"
        noValidate
        onSubmit={(event) => {
          event.preventDefault();
          void send();
        }}
      >
        {rows.map((row, index) => (
          <div key={index} className="flex items-center gap-2">
            <Input
              type="email"
              aria-label={`Email ${index + 1}`}
              placeholder="Enter email address"
              value={row}
              disabled={sending}
              onChange={(event) => type(index, event.target.value)}
            />
            {rows.length > 1 && (
              <Button
                type="button"
                size="icon-sm"
                variant="ghost"
                aria-label={`Remove email ${index + 1}`}
                disabled={sending}
                onClick={() => setRows((current) => current.filter((_, i) => i !== index))}
              >
                <X />
              </Button>
            )}
          </div>
        ))}
        {rowErrors.map((line) => (
          <p key={line} className="text-xs text-destructive">
            {line}
          </p>
        ))}
        <div className="flex flex-wrap gap-2">
          <Button type="button" variant="outline" disabled={sending} onClick={() => setRows((current) => [...current, ""])}>
            <Plus />
            Add More
          </Button>
          <Button type="submit" disabled={sending}>
            {sending && <Spinner />}
            {sendButtonLabel(rows.length, sending)}
          </Button>
        </div>
      </form>
      {error && <Alert tone="destructive">{error}</Alert>}
      {results.length > 0 && (
        <ul className="flex flex-col gap-1" aria-label="Invitation results">
          {results.map((row, index) => (
            <li key={`${row.email}-${index}`} className="flex items-center gap-2 text-sm">
              <span className="truncate font-medium">{row.email}</span>
              <Badge tone={row.success ? "success" : "destructive"}>{resultBadge(row)}</Badge>
              <span className="text-muted-foreground">{resultLine(row)}</span>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
