import { useEffect, useRef, useState } from "react";
import { Alert } from "../../components/alert";
import { Button } from "../../components/button";
import { Field, Input } from "../../components/input";
import { errorMessage } from "../../shared/error-message";
import { renameWorkspace } from "./settings-api";
import { canEditWorkspaceName, workspaceNameError, normaliseWorkspaceName, workspaceNameState, WORKSPACE_NAME_FIELD_LIMIT } from "./settings-rules";

export interface OrgOverviewTabProps {
  orgId: string;
  name: string;
  token: string | null;
  role: string;
  /** Reloads the workspace list; the rail and the sidebar show the new name from it. */
  onWorkspacesUpdated(): Promise<void> | void;
}

interface Banner {
  variant: "default" | "destructive";
  message: string;
}

/** The workspace's name and id; owners and admins rename it. */
export function OrgOverviewTab({ orgId, name, token, role, onWorkspacesUpdated }: OrgOverviewTabProps) {
  const editor = canEditWorkspaceName(role);
  const [typed, setTyped] = useState(name);
  const [current, setCurrent] = useState(name);
  const [saving, setSaving] = useState(false);
  const savingRef = useRef(false);
  const [banner, setBanner] = useState<Banner | null>(null);
  const state = workspaceNameState(typed, current, saving);

  // A new workspace, or a new name from elsewhere, resets the field.
  useEffect(() => {
    // eslint-disable-next-line react-hooks/set-state-in-effect
    setTyped(name);
    setCurrent(name);
    setBanner(null);
  }, [orgId, name]);

  const save = async () => {
    if (!editor || savingRef.current) return;
    const normalised = normaliseWorkspaceName(typed);
    const problem = workspaceNameError(normalised);
    if (problem) {
      setBanner({ variant: "destructive", message: problem });
      return;
    }
    if (normalised === normaliseWorkspaceName(current)) {
      setBanner({ variant: "default", message: "Workspace name is already up to date." });
      return;
    }
    savingRef.current = true;
    setSaving(true);
    try {
      const saved = await renameWorkspace(token, orgId, normalised);
      setTyped(saved);
      setCurrent(saved);
      try {
        await onWorkspacesUpdated();
      } catch (error) {
        console.error("[OrgOverviewTab] Workspace name saved but refresh failed:", error);
      }
      setBanner({ variant: "default", message: "Workspace name updated." });
    } catch (error) {
      setBanner({ variant: "destructive", message: errorMessage(error, "Failed to update workspace name") });
    } finally {
      savingRef.current = false;
      setSaving(false);
    }
  };

  return (
    <div className="flex flex-col gap-5">
      <div className="flex flex-col gap-1">
        <h3 className="text-base font-semibold text-foreground">{current}</h3>
        <p className="text-xs uppercase tracking-wide text-muted-foreground">Organization</p>
        <p className="text-xs text-muted-foreground">
          Organization ID <code className="select-all font-mono text-foreground">{orgId}</code>
        </p>
      </div>
      <form
        className="flex flex-col gap-3"
        onSubmit={(event) => {
          event.preventDefault();
          void save();
        }}
      >
        <Field
          label="Workspace name"
          mark={<span className="text-xs tabular-nums text-muted-foreground">{state.counter}</span>}
          help={editor ? "This name appears in the workspace switcher and sidebar." : "Ask a workspace owner or admin to change this name."}
          error={state.visibleError}
        >
          {({ id, describedBy }) => (
            <Input
              id={id}
              aria-describedby={describedBy}
              value={typed}
              maxLength={WORKSPACE_NAME_FIELD_LIMIT}
              readOnly={!editor}
              disabled={saving}
              invalid={state.visibleError !== null}
              onChange={(event) => {
                setTyped(event.target.value);
                if (banner?.variant === "destructive") setBanner(null);
              }}
            />
          )}
        </Field>
        {editor && (
          <div>
            <Button type="submit" disabled={!state.canSave}>
              {saving ? "Saving" : "Save workspace name"}
            </Button>
          </div>
        )}
        {banner && <Alert tone={banner.variant === "destructive" ? "destructive" : "neutral"}>{banner.message}</Alert>}
      </form>
    </div>
  );
}
