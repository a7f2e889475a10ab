import { useEffect, useState, type FormEvent, type ReactNode } from "react";
import { ArrowLeft, Check, Clock, MailCheck, ShieldCheck } from "lucide-react";
import { Alert } from "../../components/alert";
import { Button } from "../../components/button";
import { cn } from "../../components/cn";
import { Field, Input, PasswordInput, ValidMark } from "../../components/input";
import { Spinner } from "../../components/spinner";
import type { AppNavigate } from "../../app/navigation";
import { AuthLayout } from "../auth-layout";
import { OrbiskApiError } from "../../service/errors";
import { errorMessage } from "../../shared/error-message";
import { normaliseEmail, requestResetCode, resendResetCode, resetPassword, verifyResetCode } from "./auth-api";
import { emptyCells, isComplete } from "./code-cells";
import { CodeInput } from "./code-input";
import { signupDestination } from "./signup-link";

export type RecoveryStep = "email" | "code" | "password" | "success";

export interface PasswordRecoveryScreenProps {
  search: { inviteToken?: string; email?: string };
  navigate: AppNavigate;
}

const RESEND_SECONDS = 60;
const STAGES: { step: RecoveryStep; label: string }[] = [
  { step: "email", label: "Email" },
  { step: "code", label: "Verify" },
  { step: "password", label: "Reset" },
];


function StageIndicator({ step }: { step: RecoveryStep }) {
  const current = STAGES.findIndex((stage) => stage.step === step);
  return (
    <ol className="flex items-center gap-2" aria-label="Progress">
      {STAGES.map((stage, index) => (
        <li key={stage.step} className="flex flex-1 items-center gap-2" aria-current={index === current ? "step" : undefined}>
          <span
            className={cn(
              "flex size-6 shrink-0 items-center justify-center rounded-full border text-xs font-semibold",
              index < current && "border-success bg-success text-white",
              index === current && "border-ink bg-ink text-ink-foreground",
              index > current && "border-border text-muted-foreground",
            )}
          >
            {index < current ? <Check className="size-3.5" aria-label="done" /> : index + 1}
          </span>
          <span className={cn("text-xs font-medium", index === current ? "text-foreground" : "text-muted-foreground")}>
            {stage.label}
          </span>
          {index < STAGES.length - 1 && <span className="h-px flex-1 bg-border" />}
        </li>
      ))}
    </ol>
  );
}

function Heading({ title, line }: { title: string; line: ReactNode }) {
  return (
    <div className="flex flex-col gap-1.5">
      <h1 className="text-2xl font-semibold tracking-tight">{title}</h1>
      <p className="text-sm text-muted-foreground">{line}</p>
    </div>
  );
}

/** Password recovery: e-mail, six-digit code, new password, done. */
export function PasswordRecoveryScreen({ search, navigate }: PasswordRecoveryScreenProps) {
  const [step, setStep] = useState<RecoveryStep>("email");
  const [email, setEmail] = useState(search.email ?? "");
  const [cells, setCells] = useState<string[]>(emptyCells);
  const [newPassword, setNewPassword] = useState("");
  const [confirmation, setConfirmation] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [countdown, setCountdown] = useState(0);

  // The countdown drops by one each second until it reaches 0.
  const counting = countdown > 0;
  useEffect(() => {
    if (!counting) return;
    const timer = setInterval(() => setCountdown((n) => Math.max(0, n - 1)), 1000);
    return () => clearInterval(timer);
  }, [counting]);

  const run = async (work: () => Promise<void>) => {
    if (busy) return;
    setError(null);
    setBusy(true);
    try {
      await work();
    } catch (failure) {
      setError(errorMessage(failure));
    } finally {
      setBusy(false);
    }
  };

  const sendCode = (event: FormEvent) => {
    event.preventDefault();
    void run(async () => {
      await requestResetCode(email);
      setStep("code");
      setCountdown(RESEND_SECONDS);
    });
  };

  const verify = (event: FormEvent) => {
    event.preventDefault();
    void run(async () => {
      await verifyResetCode(email, cells.join(""));
      setStep("password");
    });
  };

  const resend = () => {
    if (busy || countdown > 0) return;
    void run(async () => {
      try {
        await resendResetCode(email);
      } catch (failure) {
        // A refusal the service explains (too many requests) is shown as it is.
        if (failure instanceof OrbiskApiError) throw failure;
        throw new Error("Failed to resend code", { cause: failure });
      }
      setCountdown(RESEND_SECONDS);
      setCells(emptyCells());
    });
  };

  const reset = (event: FormEvent) => {
    event.preventDefault();
    if (newPassword !== confirmation) {
      setError("Passwords do not match");
      return;
    }
    void run(async () => {
      await resetPassword(email, cells.join(""), newPassword);
      setStep("success");
    });
  };

  const backToSignIn = () => {
    const typed = normaliseEmail(email);
    navigate({ to: "/login", search: { inviteToken: search.inviteToken, email: typed || search.email } });
  };

  const mismatch = confirmation !== "" && confirmation !== newPassword;
  const errorAlert = error && <Alert tone="destructive">{error}</Alert>;

  return (
    <AuthLayout
      tagline="Secure account recovery"
      featureStyle="list"
      features={[
        { icon: <Clock />, title: "Quick recovery", text: "Reset your password in minutes" },
        { icon: <ShieldCheck />, title: "Secure verification", text: "Time-limited codes for safety" },
        { icon: <MailCheck />, title: "Email confirmation", text: "Get notified when password changes" },
      ]}
    >
      <div className="flex flex-col gap-6">
        {step !== "success" && <StageIndicator step={step} />}

        {step === "email" && (
          <form onSubmit={sendCode} className="flex flex-col gap-5">
            <Heading title="Forgot password?" line="Enter your email and we'll send you a code" />
            <Field label="Email address">
              {({ id }) => (
                <Input
                  id={id}
                  type="email"
                  autoComplete="email"
                  placeholder="you@company.com"
                  value={email}
                  disabled={busy}
                  onChange={(event) => setEmail(event.target.value)}
                />
              )}
            </Field>
            {errorAlert}
            <Button type="submit" size="lg" className="w-full" disabled={busy || !(email.includes("@") && email.includes("."))}>
              {busy ? (
                <>
                  <Spinner />
                  Sending...
                </>
              ) : (
                "Send reset code"
              )}
            </Button>
            <Button variant="ghost" className="self-center" onClick={backToSignIn}>
              <ArrowLeft />
              Back to sign in
            </Button>
          </form>
        )}

        {step === "code" && (
          <form onSubmit={verify} className="flex flex-col gap-5">
            <Heading title="Check your email" line={`Enter the 6-digit code sent to ${email}`} />
            <CodeInput cells={cells} onChange={setCells} disabled={busy} />
            {errorAlert}
            <Button type="submit" size="lg" className="w-full" disabled={busy || !isComplete(cells)}>
              {busy ? (
                <>
                  <Spinner />
                  Verifying...
                </>
              ) : (
                "Verify code"
              )}
            </Button>
            <div className="flex flex-wrap items-center justify-center gap-1 text-sm text-muted-foreground">
              <span>Didn't receive the code?</span>
              <Button variant="link" disabled={busy || countdown > 0} onClick={resend}>
                {countdown > 0 ? `Resend in ${countdown}s` : "Resend code"}
              </Button>
            </div>
            <Button
              variant="ghost"
              className="self-center"
              onClick={() => {
                setError(null);
                setStep("email");
              }}
            >
              <ArrowLeft />
              Change email
            </Button>
          </form>
        )}

        {step === "password" && (
          <form onSubmit={reset} className="flex flex-col gap-5">
            <Heading title="Create new password" line="Choose a strong password for your account" />
            <Field label="New password" mark={newPassword.length >= 6 ? <ValidMark /> : null}>
              {({ id }) => (
                <PasswordInput
                  id={id}
                  autoComplete="new-password"
                  placeholder="At least 6 characters"
                  value={newPassword}
                  disabled={busy}
                  onChange={(event) => setNewPassword(event.target.value)}
                />
              )}
            </Field>
            <Field
              label="Confirm password"
              mark={confirmation !== "" && confirmation === newPassword ? <ValidMark>Match</ValidMark> : null}
            >
              {({ id }) => (
                <PasswordInput
                  id={id}
                  autoComplete="new-password"
                  placeholder="Confirm your password"
                  value={confirmation}
                  invalid={mismatch}
                  disabled={busy}
                  onChange={(event) => setConfirmation(event.target.value)}
                />
              )}
            </Field>
            {errorAlert}
            <Button
              type="submit"
              size="lg"
              className="w-full"
              disabled={busy || newPassword.length < 6 || newPassword !== confirmation}
            >
              {busy ? (
                <>
                  <Spinner />
                  Resetting...
                </>
              ) : (
                "Reset password"
              )}
            </Button>
          </form>
        )}

        {step === "success" && (
          <div className="flex flex-col items-start gap-5">
            <span className="flex size-12 items-center justify-center rounded-2xl bg-success-soft text-success">
              <Check className="size-6" aria-hidden />
            </span>
            <Heading
              title="Password reset!"
              line="Your password has been successfully changed. You can now sign in with your new password."
            />
            <Button size="lg" className="w-full" onClick={backToSignIn}>
              Sign in
            </Button>
          </div>
        )}

        {step === "email" && (
          <div className="flex items-center justify-center gap-1.5 border-t border-border pt-5 text-sm text-muted-foreground">
            <span>Need an account?</span>
            <Button variant="link" onClick={() => navigate(signupDestination(search.inviteToken))}>
              Create one
            </Button>
          </div>
        )}
      </div>
    </AuthLayout>
  );
}
