import { useState, type FormEvent } from "react";
import { KeyRound, Loader, MailCheck, Users, Zap } from "lucide-react";
import { Alert } from "../../components/alert";
import { Button } from "../../components/button";
import { Field, Input, PasswordInput, ValidMark } from "../../components/input";
import { Spinner } from "../../components/spinner";
import { clearSession, storeGrant, type SessionGrant } from "../../app/session";
import { OrbiskApiError } from "../../service/errors";
import { errorMessage } from "../../shared/error-message";
import type { AppNavigate } from "../../app/navigation";
import { AuthLayout } from "../auth-layout";
import { login, loginWithInvite, normaliseEmail, switchOrg } from "./auth-api";
import type { InvitationInfo } from "./invitation";
import { deferredDialog } from "./deferred-dialog";
import { InvitationRecoveryDialog } from "./invitation-recovery-dialog";
import { openSignupPage, signupDestination } from "./signup-link";
import { useInvitationCheck } from "./use-invitation-check";

export interface SignInScreenProps {
  search: { inviteToken?: string; email?: string };
  navigate: AppNavigate;
}

/** A sign-in result held back until the user confirms opening the invited workspace. */
export interface PendingWorkspaceOpen {
  session: SessionGrant;
  targetOrgId: string;
  organizationName: string;
  requiresOrgSwitch: boolean;
}

const ConfirmDialog = deferredDialog(() => import("../../components/confirm-dialog").then((module) => module.ConfirmDialog));

const INVALID_CREDENTIALS = "Invalid credentials";
const EMAIL_PLACEHOLDER = "you@company.com";

const looksLikeEmail = (value: string) => value.includes("@") && value.includes(".");

function headings(info: InvitationInfo | null): [string, string] {
  if (!info) return ["Welcome back", "Continue where you left off"];
  if (info.alreadyMember) return ["Sign in to continue", "Switch to the invited workspace"];
  if (info.alreadyUsed) return ["Sign in to continue", "Open the workspace with the invited account"];
  return ["Sign in to accept", "Log in to join the workspace"];
}

function InvitationBanner({ info }: { info: InvitationInfo }) {
  if (info.alreadyMember) {
    const joined =
      info.acceptedAt !== undefined
        ? `You joined on ${new Date(info.acceptedAt * 1000).toLocaleDateString(undefined, { dateStyle: "medium" })}. `
        : "";
    return (
      <Alert tone="success" title="You're already in this workspace">
        {joined}
        {`Sign in to switch to ${info.organizationName}.`}
      </Alert>
    );
  }
  if (info.alreadyUsed) {
    return (
      <Alert tone="success" title="This invitation was already used">
        {`Sign in with ${info.email || "the invited email"} to open ${info.organizationName} if this workspace already belongs to you.`}
      </Alert>
    );
  }
  return (
    <Alert tone="accent" icon={<MailCheck className="mt-0.5 size-4 shrink-0" aria-hidden />} title="You've been invited!">
      {`${info.inviterName} invited you to join ${info.organizationName}`}
    </Alert>
  );
}

/** The sign-in screen, with the invitation check, its banners and the open-invited-workspace dialog. */
export function SignInScreen({ search, navigate }: SignInScreenProps) {
  const inviteToken = search.inviteToken;
  const invitation = useInvitationCheck(inviteToken);
  const { info, validating } = invitation;

  const [typedEmail, setTypedEmail] = useState<string | null>(null);
  const [password, setPassword] = useState("");
  const [touched, setTouched] = useState({ email: false, password: false });
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [pending, setPending] = useState<PendingWorkspaceOpen | null>(null);
  const [pendingBusy, setPendingBusy] = useState(false);
  const [pendingError, setPendingError] = useState<string | null>(null);
  const [dismissedOffer, setDismissedOffer] = useState<string | null>(null);

  // The field starts from the search's address, else the invitation's, until the user types.
  const knownEmail = search.email || info?.email || "";
  const email = typedEmail ?? knownEmail;
  const emailLocked = Boolean(inviteToken) && Boolean(info?.email || search.email);
  const lockedEmail = info?.email || search.email || "";

  const offer = invitation.replacement;
  const offerOpen = offer !== null && dismissedOffer !== offer.replacementToken;

  const completeSession = (session: SessionGrant) => {
    storeGrant(session);
    if (session.orgId) navigate({ to: "/", search: {} });
    else navigate({ to: "/select-workspace", search: {}, replace: true });
  };

  const forgotPassword = () => {
    const typed = normaliseEmail(email);
    navigate({ to: "/forgot-password", search: { inviteToken, email: typed || undefined } });
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (validating || busy) return;
    setError(null);
    setBusy(true);
    const settled = Boolean(inviteToken && info?.organizationId && (info.alreadyMember || info.alreadyUsed));
    try {
      const session =
        inviteToken && !settled ? await loginWithInvite(email, password, inviteToken) : await login(email, password);
      if (settled && info && info.organizationId !== session.orgId) {
        setPendingError(null);
        setPending({
          session,
          targetOrgId: info.organizationId,
          organizationName: info.organizationName,
          requiresOrgSwitch: true,
        });
      } else {
        completeSession(session);
      }
    } catch (failure) {
      setError(errorMessage(failure));
    } finally {
      setBusy(false);
    }
  };

  const openInvitedWorkspace = async () => {
    if (!pending || pendingBusy) return;
    setPendingBusy(true);
    setPendingError(null);
    const failureText = `You signed in successfully, but Orbisk could not open ${pending.organizationName}. Please try again.`;
    try {
      let session = pending.session;
      if (session.orgId !== pending.targetOrgId) {
        const switched = await switchOrg(session.token, pending.targetOrgId, failureText);
        session = { ...session, token: switched.token, orgId: switched.orgId };
      }
      setPending(null);
      completeSession(session);
    } catch (failure) {
      clearSession();
      // The service's text when it answered with one; the fixed text otherwise (also when no answer came).
      setPendingError(failure instanceof OrbiskApiError ? failure.message : failureText);
    } finally {
      setPendingBusy(false);
    }
  };

  const [heading, subheading] = headings(info);
  const disabled = validating || busy;
  const invalidCredentials = error === INVALID_CREDENTIALS;
  const signInWithEmail = (address: string) => navigate({ to: "/login", search: { email: address } });

  return (
    <AuthLayout
      tagline="Real-time collaboration that just works"
      features={[
        { icon: <Zap />, title: "Lightning fast", text: "Built for speed with modern real-time infrastructure" },
        { icon: <Users />, title: "Team-first", text: "Collaboration features that scale with your team" },
      ]}
    >
      <div className="flex flex-col gap-6">
        {invitation.error && <Alert tone="destructive">{invitation.error}</Alert>}
        <div className="flex flex-col gap-1.5">
          <h1 className="text-2xl font-semibold tracking-tight">{heading}</h1>
          <p className="text-sm text-muted-foreground">{subheading}</p>
        </div>
        {validating && (
          <Alert tone="accent" icon={<Loader className="mt-0.5 size-4 shrink-0 animate-spin motion-reduce:animate-none" aria-hidden />} title="Checking invitation…">
            We are validating this workspace invite before sign-in continues.
          </Alert>
        )}
        {info && <InvitationBanner info={info} />}

        <form onSubmit={submit} className="flex flex-col gap-4">
          <Field
            label="Email address"
            mark={touched.email && looksLikeEmail(email) ? <ValidMark /> : null}
            help={emailLocked ? `This invitation is tied to ${lockedEmail}. Sign in with this email to continue.` : undefined}
          >
            {({ id, describedBy }) => (
              <Input
                id={id}
                aria-describedby={describedBy}
                type="email"
                name="email"
                autoComplete="email"
                required
                placeholder={EMAIL_PLACEHOLDER}
                value={email}
                readOnly={emailLocked}
                disabled={disabled}
                onChange={(event) => setTypedEmail(event.target.value)}
                onBlur={() => setTouched((t) => ({ ...t, email: true }))}
              />
            )}
          </Field>
          <Field
            label="Password"
            mark={touched.password && password.length >= 6 ? <ValidMark /> : null}
            help={invalidCredentials ? "Check the password, then reset it if you are not sure." : undefined}
          >
            {({ id, describedBy }) => (
              <PasswordInput
                id={id}
                aria-describedby={describedBy}
                name="password"
                autoComplete="current-password"
                required
                placeholder="Enter your password"
                value={password}
                disabled={disabled}
                invalid={invalidCredentials}
                onChange={(event) => setPassword(event.target.value)}
                onBlur={() => setTouched((t) => ({ ...t, password: true }))}
              />
            )}
          </Field>
          <div className="-mt-1 flex justify-end">
            <Button variant="link" className="text-[13px]" disabled={validating} onClick={forgotPassword}>
              Forgot password?
            </Button>
          </div>
          {error && (
            <Alert
              tone="destructive"
              actions={
                invalidCredentials ? (
                  <>
                    <Button variant="outline" size="sm" onClick={forgotPassword}>
                      <KeyRound />
                      Reset password
                    </Button>
                    <InvitationRecoveryDialog
                      triggerLabel="Re-send workspace invitations"
                      triggerStyle="outline"
                      defaultEmail={email}
                      onSignInWithEmail={signInWithEmail}
                    />
                  </>
                ) : undefined
              }
            >
              {error}
            </Alert>
          )}
          <Button type="submit" size="lg" disabled={disabled} className="w-full">
            {validating ? (
              "Checking invitation..."
            ) : busy ? (
              <>
                <Spinner />
                Signing in...
              </>
            ) : (
              "Sign in"
            )}
          </Button>
        </form>

        <div className="flex justify-center">
          <InvitationRecoveryDialog
            triggerLabel="Need us to re-send your workspace invitations?"
            defaultEmail={email}
            onSignInWithEmail={signInWithEmail}
          />
        </div>
        <div className="flex items-center justify-center gap-1.5 border-t border-border pt-5 text-sm text-muted-foreground">
          <span>New to Orbisk?</span>
          <Button
            variant="link"
            disabled={validating}
            onClick={() => void openSignupPage(() => navigate(signupDestination(inviteToken)))}
          >
            Create an account
          </Button>
        </div>
      </div>

      <ConfirmDialog
        open={pending !== null}
        title="Open invited workspace?"
        description={`You signed in successfully. Continue into ${pending?.organizationName ?? ""} now?`}
        confirmLabel="Open Workspace"
        cancelLabel="Stay on sign in"
        busy={pendingBusy}
        error={pendingError}
        onConfirm={() => void openInvitedWorkspace()}
        onClose={() => {
          if (pendingBusy) return;
          setPending(null);
          setPendingError(null);
        }}
      />
      <ConfirmDialog
        open={offerOpen}
        title="Use the newer invite?"
        description={`This invite link was replaced by a newer invite for ${offer?.organizationName ?? ""}. Continue with the updated invite now?`}
        confirmLabel="Use Newer Invite"
        cancelLabel="Stay Here"
        onConfirm={() => {
          if (!offer) return;
          setDismissedOffer(offer.replacementToken);
          navigate({
            to: "/login",
            search: { inviteToken: offer.replacementToken, email: search.email || info?.email || undefined },
            replace: true,
          });
        }}
        onClose={() => setDismissedOffer(offer?.replacementToken ?? null)}
      />
    </AuthLayout>
  );
}
