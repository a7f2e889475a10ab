import { useCallback, useEffect, useRef, useState, type FormEvent } from "react";
import { Check, LogIn, MailCheck, ShieldCheck, Sparkles, Users } from "lucide-react";
import { Alert } from "../../components/alert";
import { Button } from "../../components/button";
import { cn } from "../../components/cn";
import { Field, Input, PasswordInput } from "../../components/input";
import { Spinner } from "../../components/spinner";
import type { AppNavigate } from "../../app/navigation";
import { storeGrant } from "../../app/session";
import { AuthLayout } from "../auth-layout";
import { checkBillingAccess } from "../access/billing-access";
import { InvitationRecoveryDialog } from "../signin/invitation-recovery-dialog";
import { OnboardingQuestionnaire } from "../onboarding/onboarding-questionnaire";
import { TeammateInviteForm } from "../onboarding/teammate-invite-form";
import { WorkspaceDetailsForm } from "../onboarding/workspace-details-form";
import type { InviteResults } from "../onboarding/onboarding-data";
import { getStepErrors, isFreeMail, normaliseEmail, passwordStrength, progressFill, stepLabels, stepPosition, type SignupData } from "./signup-rules";
import { useSignupWizard, type SignupResult, type SignupWizard } from "./use-signup-wizard";
import { WorkspaceAccessRequestDialog } from "./workspace-access-request-dialog";

export interface SignupScreenProps {
  search: { inviteToken?: string; flow?: string };
  navigate: AppNavigate;
}

const FEATURES = [
  { icon: <Sparkles />, title: "Set up in minutes", text: "Create a workspace and invite your team in one go" },
  { icon: <Users />, title: "Team-first", text: "Channels, threads and calls built for working together" },
];

/** The sign-up screen: the step-by-step wizard, or the notice that replaces it. */
export function SignupScreen({ search, navigate }: SignupScreenProps) {
  const inviteToken = search.inviteToken;

  /** Stores the new session and goes where the new account belongs. */
  const complete = useCallback(
    (result: SignupResult, hadInvitation: boolean) => {
      void (async () => {
        storeGrant({ token: result.token, userId: result.userId, orgId: result.orgId || null });
        if (result.needsWorkspaceRepair) {
          navigate({ to: "/onboarding/no-org", search: { repairSource: "signup", repairWorkspaceName: result.orgName }, replace: true });
          return;
        }
        let kind: "no-org" | "billing" | "workspace" = "no-org";
        if (result.orgId) kind = (await checkBillingAccess({ forceRefresh: true })).requiresPlanSelection ? "billing" : "workspace";
        if (kind === "billing") navigate({ to: "/select-plan", search: {}, replace: true });
        else if (hadInvitation || kind === "workspace") navigate({ to: "/", search: {}, replace: !hadInvitation });
        else navigate({ to: "/onboarding/no-org", search: {}, replace: true });
      })();
    },
    [navigate],
  );

  const wizard = useSignupWizard({ inviteToken, routeFlow: search.flow, complete });
  const toLogin = (email?: string, withToken = false) =>
    navigate({ to: "/login", search: { inviteToken: withToken ? inviteToken : undefined, email: email || undefined } });

  let body: React.ReactNode;
  if (wizard.existingUser) {
    const { orgName, email, message } = wizard.existingUser;
    body = (
      <div className="flex flex-col gap-4">
        <h1 className="text-2xl font-semibold tracking-tight">Log in to Continue</h1>
        {orgName && !message && <p className="text-sm font-medium">{`This invitation is for your existing account in ${orgName}`}</p>}
        <p className="text-sm text-muted-foreground">{message || "Sign in with the invited email address to accept the workspace invitation."}</p>
        <Button size="lg" onClick={() => toLogin(email, true)}>
          <LogIn />
          Log in to continue
        </Button>
      </div>
    );
  } else if (inviteToken && wizard.invalidInvitationError) {
    const replacement = wizard.replacementInvitation;
    body = (
      <div className="flex flex-col gap-4">
        <h1 className="text-2xl font-semibold tracking-tight">Invitation unavailable</h1>
        <Alert tone="destructive">{wizard.invalidInvitationError}</Alert>
        {replacement && (
          <Button onClick={() => navigate({ to: "/signup", search: { inviteToken: replacement.token, flow: search.flow }, replace: true })}>
            {`Use the newer invite for ${replacement.organizationName}`}
          </Button>
        )}
        <InvitationRecoveryDialog
          triggerLabel="Recover workspace invitations"
          triggerStyle="outline"
          defaultEmail={wizard.data.email}
          onSignInWithEmail={(email) => toLogin(email)}
        />
        <div className="flex flex-wrap gap-2">
          <Button variant="outline" onClick={() => navigate({ to: "/login", search: {} })}>
            Go to login
          </Button>
          <Button variant="ghost" onClick={() => navigate({ to: "/signup", search: {}, replace: true })}>
            Start a new workspace signup
          </Button>
        </div>
      </div>
    );
  } else {
    body = <WizardSteps wizard={wizard} inviteToken={inviteToken} onSignIn={toLogin} />;
  }

  return (
    <AuthLayout tagline="Bring your team together in minutes" features={FEATURES}>
      <div className="flex flex-col gap-6">
        {body}
        {!inviteToken && (
          <div className="flex flex-wrap items-center justify-center gap-1 border-t border-border pt-4">
            <InvitationRecoveryDialog triggerLabel="Find your workspace invite" defaultEmail={wizard.data.email} onSignInWithEmail={(email) => toLogin(email)} />
            <WorkspaceAccessRequestDialog triggerLabel="Request workspace access" triggerStyle="link" defaultEmail={normaliseEmail(wizard.data.email)} />
          </div>
        )}
      </div>
    </AuthLayout>
  );
}

function StepIndicator({ wizard }: { wizard: SignupWizard }) {
  const labels = stepLabels(wizard.flow);
  const position = stepPosition(wizard.flow, wizard.currentStep);
  return (
    <div className="flex flex-col gap-2" aria-label={`Step ${position} of ${labels.length}`}>
      <div className="relative h-1 rounded-full bg-muted">
        <div className="absolute inset-y-0 left-0 rounded-full bg-ink transition-[width] duration-300" style={{ width: `${progressFill(wizard.flow, wizard.currentStep) * 100}%` }} />
      </div>
      <ol className="flex justify-between text-xs">
        {labels.map((label, index) => {
          const state = index + 1 < position ? "done" : index + 1 === position ? "current" : "later";
          return (
            <li key={label} className={cn("flex items-center gap-1.5", state === "later" ? "text-muted-foreground" : "font-medium text-foreground")} aria-current={state === "current" ? "step" : undefined}>
              <span className={cn("flex size-4 items-center justify-center rounded-full", state === "done" ? "bg-ink text-background" : state === "current" ? "ring-2 ring-ink" : "bg-muted")}>
                {state === "done" && <Check className="size-3" aria-hidden />}
              </span>
              {label}
            </li>
          );
        })}
      </ol>
    </div>
  );
}

function WizardSteps({ wizard, inviteToken, onSignIn }: { wizard: SignupWizard; inviteToken: string | undefined; onSignIn: (email?: string, withToken?: boolean) => void }) {
  const [inviteResults, setInviteResults] = useState<InviteResults | null>(null);
  const { data, currentStep, isLoading, error } = wizard;
  const email = normaliseEmail(data.email);
  let step: React.ReactNode;
  if (currentStep === 1) step = <EmailStep wizard={wizard} inviteToken={inviteToken} onSignIn={onSignIn} />;
  else if (currentStep === 2) step = <ProfileStep wizard={wizard} />;
  else if (currentStep === 3) {
    const recovery = wizard.organizationRecovery;
    step = (
      <WorkspaceDetailsForm
        orgName={data.orgName}
        teamSize={data.teamSize}
        recoveryEmail={email}
        preferredPath={recovery?.preferredPath ?? null}
        joinIdentifier={recovery?.workspaceIdentifier || data.orgName.trim()}
        joinNotice={recovery?.message ?? null}
        onChange={(patch) => {
          if (patch.orgName !== undefined) wizard.updateOrgName(patch.orgName);
          if (patch.teamSize !== undefined) wizard.updateData({ teamSize: patch.teamSize });
        }}
        onNext={() => void wizard.nextStep()}
        onBack={wizard.prevStep}
        onSignIn={(address) => onSignIn(address || email)}
        isLoading={isLoading}
        error={error}
      />
    );
  } else if (currentStep === 4) {
    step = (
      <OnboardingQuestionnaire
        answers={{ primaryUseCase: data.primaryUseCase, roleInCompany: data.roleInCompany, referralSource: data.referralSource }}
        onChange={(patch) => wizard.updateData(patch)}
        onNext={() => void wizard.submitSignup()}
        onBack={wizard.prevStep}
        isLoading={isLoading}
        error={error}
      />
    );
  } else {
    step = (
      <TeammateInviteForm
        onChange={(inviteEmails) => wizard.updateData({ inviteEmails })}
        onSend={async (emails) => setInviteResults(await wizard.sendInvitations(emails))}
        onSkip={wizard.skipInvitations}
        isLoading={isLoading}
        error={error}
        inviteResults={inviteResults}
      />
    );
  }
  return (
    <div className="flex flex-col gap-6">
      <StepIndicator wizard={wizard} />
      {step}
    </div>
  );
}

function EmailStep({ wizard, inviteToken, onSignIn }: { wizard: SignupWizard; inviteToken: string | undefined; onSignIn: (email?: string, withToken?: boolean) => void }) {
  const { data, isLoading, validating, error, emailPreflight } = wizard;
  const invited = data.invitedToOrg;
  const locked = Boolean(inviteToken) || Boolean(invited?.email);
  const [fieldError, setFieldError] = useState<string | null>(null);
  const [left, setLeft] = useState(false);
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (!locked) input.current?.focus();
  }, [locked]);

  const submit = (event: FormEvent) => {
    event.preventDefault();
    const first = getStepErrors(1, data, wizard.flow).email ?? null;
    setFieldError(first);
    if (!first) void wizard.nextStep();
  };

  const address = normaliseEmail(data.email);
  const decision = emailPreflight && emailPreflight.next !== "signup" ? emailPreflight : null;
  const decisionLook =
    decision?.next === "account_access"
      ? { title: "This email may already have access to Orbisk", signIn: "Sign in instead", recover: "Re-send invitations", closing: "If this is not the email you want to use, change it above and continue." }
      : {
          title: "This email already has a workspace invitation",
          signIn: "Sign in with this email",
          recover: "Recover workspace invite",
          closing: "If you want to create a separate workspace, change the email above first. Otherwise sign in or recover the invite for this address.",
        };

  return (
    <form onSubmit={submit} className="flex flex-col gap-5" noValidate>
      <div className="flex flex-col gap-1.5">
        <h1 className="text-2xl font-semibold tracking-tight">{invited ? "Accept your invitation" : "Create your account"}</h1>
        <p className="text-sm text-muted-foreground">
          {invited ? "Your invite is tied to this email address and cannot be changed here" : "Enter your work email to get started"}
        </p>
      </div>
      {invited && (
        <Alert tone="accent" icon={<MailCheck className="mt-0.5 size-4 shrink-0" aria-hidden />} title="You've been invited!">
          <p>{`${invited.inviterName} invited you to join ${invited.name}`}</p>
          <p>{`This invitation was sent to ${invited.email}. Use this email to continue.`}</p>
        </Alert>
      )}
      <Field
        label="Email address"
        error={fieldError ?? undefined}
        help={
          locked
            ? "Invite email is locked to prevent accepting this workspace with a different account."
            : left && !fieldError && isFreeMail(data.email)
              ? "We recommend using your work email for team collaboration"
              : undefined
        }
      >
        {({ id, describedBy }) => (
          <Input
            id={id}
            ref={input}
            aria-describedby={describedBy}
            type="email"
            autoComplete="email"
            placeholder="you@company.com"
            value={locked ? invited?.email || data.email : data.email}
            readOnly={locked}
            invalid={fieldError !== null}
            onChange={(event) => {
              setFieldError(null);
              wizard.updateData({ email: event.target.value });
            }}
            onBlur={() => setLeft(true)}
          />
        )}
      </Field>
      {error && <Alert tone="destructive">{error}</Alert>}
      {decision && (
        <Alert
          tone="warning"
          title={decisionLook.title}
          actions={
            <>
              <Button size="sm" onClick={() => onSignIn(address)}>
                {decisionLook.signIn}
              </Button>
              <InvitationRecoveryDialog triggerLabel={decisionLook.recover} triggerStyle="outline" defaultEmail={address} onSignInWithEmail={(e) => onSignIn(e)} />
            </>
          }
        >
          <p>{decision.message}</p>
          <p className="mt-1 text-xs">{decisionLook.closing}</p>
        </Alert>
      )}
      <Button type="submit" size="lg" disabled={isLoading || validating || (locked ? invited?.email || data.email : data.email).trim() === ""}>
        {isLoading || validating ? (
          <>
            <Spinner />
            Loading...
          </>
        ) : (
          "Continue"
        )}
      </Button>
      <div className="flex items-center justify-center gap-1.5 text-sm text-muted-foreground">
        <span>Already have an account?</span>
        <Button variant="link" onClick={() => onSignIn(address, true)}>
          Sign in
        </Button>
      </div>
    </form>
  );
}

type ProfileField = "firstName" | "lastName" | "password" | "confirmPassword";

function ProfileStep({ wizard }: { wizard: SignupWizard }) {
  const { data, isLoading, error } = wizard;
  const [left, setLeft] = useState<Record<ProfileField, boolean>>({ firstName: false, lastName: false, password: false, confirmPassword: false });
  const errors = getStepErrors(2, data, wizard.flow);
  const first = useRef<HTMLInputElement>(null);
  useEffect(() => first.current?.focus(), []);
  const shown = (field: ProfileField) => (left[field] ? errors[field] : undefined);
  const strength = passwordStrength(data.password);

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (Object.keys(errors).length > 0) {
      setLeft({ firstName: true, lastName: true, password: true, confirmPassword: true });
      return;
    }
    void wizard.nextStep();
  };

  const field = (name: ProfileField, label: string, placeholder: string, autoComplete: string) => (
    <Field label={label} error={shown(name)}>
      {({ id, describedBy }) => (
        <Input
          id={id}
          ref={name === "firstName" ? first : undefined}
          aria-describedby={describedBy}
          placeholder={placeholder}
          autoComplete={autoComplete}
          value={data[name]}
          invalid={Boolean(shown(name))}
          disabled={isLoading}
          onChange={(event) => wizard.updateData({ [name]: event.target.value } as Partial<SignupData>)}
          onBlur={() => setLeft((l) => ({ ...l, [name]: true }))}
        />
      )}
    </Field>
  );

  return (
    <form onSubmit={submit} className="flex flex-col gap-4" noValidate>
      <div className="flex flex-col gap-1.5">
        <h1 className="text-2xl font-semibold tracking-tight">Set up your profile</h1>
        <p className="text-sm text-muted-foreground">Tell us a bit about yourself</p>
      </div>
      <div className="grid grid-cols-2 gap-3">
        {field("firstName", "First name", "John", "given-name")}
        {field("lastName", "Last name", "Doe", "family-name")}
      </div>
      <Field label="Password" error={shown("password")}>
        {({ id, describedBy }) => (
          <PasswordInput
            id={id}
            aria-describedby={describedBy}
            autoComplete="new-password"
            placeholder="Create a strong password"
            value={data.password}
            invalid={Boolean(shown("password"))}
            disabled={isLoading}
            onChange={(event) => wizard.updateData({ password: event.target.value })}
            onBlur={() => setLeft((l) => ({ ...l, password: true }))}
          />
        )}
      </Field>
      {data.password !== "" && (
        <div className="-mt-2 flex flex-col gap-1.5 text-xs" data-testid="password-strength">
          <div className="flex justify-between">
            <span>{`Password strength: ${strength.label}`}</span>
            <span className="text-muted-foreground">{`${strength.score}/4`}</span>
          </div>
          <div className="flex gap-1">
            {[0, 1, 2, 3].map((i) => (
              <span key={i} className={cn("h-1 flex-1 rounded-full", i < strength.score ? "bg-ink" : "bg-muted")} />
            ))}
          </div>
          <span className="text-muted-foreground">{strength.feedback}</span>
          {!shown("password") && (
            <div className="flex gap-3">
              {[
                ["6+ characters", data.password.length >= 6],
                ["Uppercase", /[A-Z]/.test(data.password)],
                ["Number", /[0-9]/.test(data.password)],
              ].map(([label, met]) => (
                <span key={String(label)} className={cn("inline-flex items-center gap-1", met ? "text-success" : "text-muted-foreground")}>
                  <Check className="size-3" aria-hidden />
                  {label}
                </span>
              ))}
            </div>
          )}
        </div>
      )}
      <Field
        label="Confirm password"
        error={shown("confirmPassword")}
        mark={data.confirmPassword !== "" && data.confirmPassword === data.password ? <ShieldCheck className="size-4 text-success" aria-label="Passwords match" /> : null}
      >
        {({ id, describedBy }) => (
          <PasswordInput
            id={id}
            aria-describedby={describedBy}
            showLabel="Show confirm password"
            hideLabel="Hide confirm password"
            autoComplete="new-password"
            placeholder="Re-enter your password"
            value={data.confirmPassword}
            invalid={Boolean(shown("confirmPassword"))}
            disabled={isLoading}
            onChange={(event) => wizard.updateData({ confirmPassword: event.target.value })}
            onBlur={() => setLeft((l) => ({ ...l, confirmPassword: true }))}
          />
        )}
      </Field>
      {error && <Alert tone="destructive">{error}</Alert>}
      <div className="flex justify-between gap-2">
        <Button variant="outline" disabled={isLoading} onClick={wizard.prevStep}>
          Back
        </Button>
        <Button type="submit" disabled={isLoading}>
          {isLoading ? "Processing..." : "Continue"}
        </Button>
      </div>
    </form>
  );
}
