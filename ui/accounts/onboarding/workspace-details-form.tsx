import { useEffect, useRef, useState, type FormEvent } from "react";
import { Building2, Check, LogIn, Mail, UserPlus, Users } from "lucide-react";
import { Alert } from "../../components/alert";
import { Button } from "../../components/button";
import { cn } from "../../components/cn";
import { Field, Input } from "../../components/input";
import { InvitationRecoveryDialog } from "../signin/invitation-recovery-dialog";
import { WEB_APP_URL } from "../signin/signup-link";
import { WorkspaceAccessRequestDialog } from "../signup/workspace-access-request-dialog";
import { workspaceNameError } from "../signup/signup-rules";
import { TEAM_SIZES } from "./onboarding-data";
import { useWorkspaceUrlCheck } from "./use-workspace-url-check";

export interface WorkspaceDetailsFormProps {
  orgName: string;
  teamSize: string;
  recoveryEmail: string;
  preferredPath?: "join" | null;
  joinIdentifier?: string;
  joinNotice?: string | null;
  onChange: (patch: { orgName?: string; teamSize?: string }) => void;
  onNext: () => void;
  onBack: () => void;
  onSignIn?: (email: string) => void;
  offerJoin?: boolean;
  isLoading: boolean;
  error: string | null;
}

type Path = "create" | "join" | null;

function PathCard({ selected, title, text, icon, onClick }: { selected: boolean; title: string; text: string; icon: React.ReactNode; onClick: () => void }) {
  return (
    <button
      type="button"
      aria-pressed={selected}
      onClick={onClick}
      className={cn(
        "flex items-start gap-3 rounded-panel border p-4 text-left transition-colors",
        selected ? "border-ink bg-muted/60" : "border-border hover:bg-muted/40",
      )}
    >
      <span className="flex size-9 shrink-0 items-center justify-center rounded-lg bg-accent-soft text-accent [&_svg]:size-[18px]">{icon}</span>
      <span className="flex flex-col gap-0.5">
        <span className="text-sm font-semibold">{title}</span>
        <span className="text-sm text-muted-foreground">{text}</span>
      </span>
    </button>
  );
}

/** Create a workspace (name, team size, address availability) or pick a way into an existing one. */
export function WorkspaceDetailsForm(props: WorkspaceDetailsFormProps) {
  const { orgName, teamSize, offerJoin = true, isLoading, error, joinNotice } = props;
  const [path, setPath] = useState<Path>(() => (!offerJoin || orgName !== "" || teamSize !== "" ? "create" : null));
  const [touched, setTouched] = useState({ name: false, size: false });
  const [errors, setErrors] = useState<{ name?: string | null; size?: string | null }>({});
  const { state: url, checkNow } = useWorkspaceUrlCheck(orgName, path === "create");
  const nameInput = useRef<HTMLInputElement>(null);

  // A preferred path (a taken name sends the user to the join paths) becomes the choice.
  const [followedPath, setFollowedPath] = useState(props.preferredPath ?? null);
  if ((props.preferredPath ?? null) !== followedPath) {
    setFollowedPath(props.preferredPath ?? null);
    if (props.preferredPath) setPath(props.preferredPath);
  }

  useEffect(() => {
    if (path === "create") nameInput.current?.focus();
  }, [path]);

  const choose = (next: Path) => {
    setPath(next);
    setErrors({});
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (isLoading || url.isChecking) return;
    const nameError = workspaceNameError(orgName);
    const sizeError = teamSize === "" ? "Please select your team size" : null;
    if (nameError || sizeError) {
      setTouched({ name: true, size: true });
      setErrors({ name: nameError, size: sizeError });
      return;
    }
    const answer = await checkNow();
    if (answer && (answer.valid === false || answer.available === false)) {
      setTouched((t) => ({ ...t, name: true }));
      setErrors({ name: answer.message || "That workspace URL is not available." });
      return;
    }
    setErrors({});
    props.onNext();
  };

  const joinIdentifier = props.joinIdentifier || orgName.trim();
  const showFormError = error && !joinNotice;
  const back = (
    <Button variant="outline" disabled={isLoading} onClick={props.onBack}>
      Back
    </Button>
  );

  return (
    <div className="flex flex-col gap-5">
      <div className="flex flex-col gap-1.5">
        <h1 className="text-2xl font-semibold tracking-tight">{offerJoin ? "Create or join a workspace" : "Create your workspace"}</h1>
        <p className="text-sm text-muted-foreground">
          {offerJoin
            ? "Choose whether you want to start a new organization or get into one that already exists."
            : "Set up your organization to start collaborating"}
        </p>
      </div>

      {offerJoin && (
        <div className="grid gap-2.5">
          <PathCard
            selected={path === "create"}
            icon={<Building2 />}
            title="Create a new workspace"
            text="Start your own organization and invite teammates after setup."
            onClick={() => choose("create")}
          />
          <PathCard
            selected={path === "join"}
            icon={<Users />}
            title="Join an existing workspace"
            text="Use your invite, request access, or sign in to a workspace you already belong to."
            onClick={() => choose("join")}
          />
        </div>
      )}

      {path === "join" && (
        <section className="flex flex-col gap-3">
          <div className="flex flex-col gap-1">
            <h2 className="text-base font-semibold">Join an existing workspace</h2>
            <p className="text-sm text-muted-foreground">Choose the path that matches how you were invited or how you want access granted.</p>
          </div>
          {joinNotice && <Alert tone="warning">{joinNotice}</Alert>}
          <JoinOption icon={<Mail />} title="I already have an invite" text="Recover the invitation email and continue into the correct workspace.">
            <InvitationRecoveryDialog
              triggerLabel="Find my workspace invite"
              triggerStyle="outline"
              defaultEmail={props.recoveryEmail}
              onSignInWithEmail={(email) => props.onSignIn?.(email)}
            />
          </JoinOption>
          <JoinOption icon={<UserPlus />} title="I need access from an admin" text="Request workspace access if you know the workspace exists but do not have an invite yet.">
            <WorkspaceAccessRequestDialog triggerLabel="Request workspace access" defaultEmail={props.recoveryEmail} defaultWorkspace={joinIdentifier} />
          </JoinOption>
          <JoinOption icon={<LogIn />} title="I already have an account" text="Sign in if you already belong to a workspace and just need to get back into it.">
            {props.onSignIn ? (
              <Button variant="outline" size="sm" onClick={() => props.onSignIn?.(props.recoveryEmail)}>
                Sign in instead
              </Button>
            ) : (
              <p className="text-sm text-muted-foreground">Sign in is not available from this flow.</p>
            )}
          </JoinOption>
          {showFormError && <Alert tone="destructive">{error}</Alert>}
          <div className="flex justify-start">{back}</div>
        </section>
      )}

      {path === "create" && (
        <form onSubmit={(event) => void submit(event)} className="flex flex-col gap-5" noValidate>
          <Field label="Organization name" error={touched.name && errors.name ? errors.name : undefined}>
            {({ id, describedBy }) => (
              <Input
                id={id}
                ref={nameInput}
                aria-describedby={describedBy}
                placeholder="Acme Inc"
                value={orgName}
                invalid={Boolean(touched.name && errors.name)}
                disabled={isLoading}
                onChange={(event) => {
                  props.onChange({ orgName: event.target.value });
                  setErrors((e) => ({ ...e, name: null }));
                }}
                onBlur={() => setTouched((t) => ({ ...t, name: true }))}
              />
            )}
          </Field>
          {!(touched.name && errors.name) && orgName !== "" && (
            <div className="-mt-3 flex flex-col gap-1 text-xs" data-testid="workspace-url">
              <p className="text-muted-foreground">
                Your workspace URL: <span className="font-medium text-foreground">{`${WEB_APP_URL.replace(/\/+$/, "")}/${url.slug}`}</span>
              </p>
              {url.isChecking ? (
                <p className="text-muted-foreground">Checking availability…</p>
              ) : url.isAvailable === true ? (
                <p className="text-success">{url.message || "Workspace URL is available"}</p>
              ) : url.isAvailable === false ? (
                <div className="flex flex-col gap-1.5">
                  <p className="text-destructive">{url.message || "That workspace URL is not available."}</p>
                  {url.suggestions.length > 0 && (
                    <div className="flex flex-wrap gap-1.5">
                      {url.suggestions.map((s) => (
                        <Button
                          key={s.slug || s.name}
                          variant="outline"
                          size="sm"
                          onClick={() => {
                            props.onChange({ orgName: s.name });
                            setTouched((t) => ({ ...t, name: true }));
                            setErrors((e) => ({ ...e, name: null }));
                          }}
                        >
                          {s.name}
                        </Button>
                      ))}
                    </div>
                  )}
                </div>
              ) : url.message ? (
                <p className="text-muted-foreground">{url.message}</p>
              ) : null}
            </div>
          )}

          <fieldset className="flex flex-col gap-2">
            <legend className="mb-2 text-[13px] font-medium">How many people are on your team?</legend>
            <div className="grid grid-cols-2 gap-2">
              {TEAM_SIZES.map((size) => (
                <button
                  key={size.value}
                  type="button"
                  aria-pressed={teamSize === size.value}
                  disabled={isLoading}
                  onClick={() => {
                    props.onChange({ teamSize: size.value });
                    setTouched((t) => ({ ...t, size: true }));
                    setErrors((e) => ({ ...e, size: null }));
                  }}
                  className={cn(
                    "flex flex-col items-start rounded-control border px-3 py-2 text-left transition-colors",
                    teamSize === size.value ? "border-ink bg-muted/60" : "border-border hover:bg-muted/40",
                  )}
                >
                  <span className="flex items-center gap-1.5 text-sm font-semibold">
                    {size.label}
                    {teamSize === size.value && <Check className="size-3.5" aria-hidden />}
                  </span>
                  <span className="text-xs text-muted-foreground">{size.description}</span>
                </button>
              ))}
            </div>
            {touched.size && errors.size && <p className="text-xs text-destructive">{errors.size}</p>}
          </fieldset>

          {showFormError && <Alert tone="destructive">{error}</Alert>}
          <div className="flex justify-between gap-2">
            {back}
            <Button type="submit" disabled={isLoading || url.isChecking}>
              {isLoading ? "Processing..." : url.isChecking ? "Checking URL..." : "Create workspace"}
            </Button>
          </div>
        </form>
      )}

      {path === null && <div className="flex justify-start">{back}</div>}
    </div>
  );
}

function JoinOption({ icon, title, text, children }: { icon: React.ReactNode; title: string; text: string; children: React.ReactNode }) {
  return (
    <div className="flex items-start gap-3 rounded-panel border border-border p-4">
      <span className="flex size-8 shrink-0 items-center justify-center rounded-lg bg-muted text-muted-foreground [&_svg]:size-4">{icon}</span>
      <div className="flex min-w-0 flex-1 flex-col gap-2">
        <div className="flex flex-col gap-0.5">
          <span className="text-sm font-semibold">{title}</span>
          <span className="text-sm text-muted-foreground">{text}</span>
        </div>
        <div>{children}</div>
      </div>
    </div>
  );
}
