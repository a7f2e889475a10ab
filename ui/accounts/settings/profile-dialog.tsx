import { useEffect, useRef, useState } from "react";
import { Alert } from "../../components/alert";
import { Button } from "../../components/button";
import { Dialog } from "../../components/dialog";
import { Field, Input } from "../../components/input";
import { useSidebarData } from "../../app/sidebar-data";
import { errorMessage } from "../../shared/error-message";
import { ChangePasswordDialog } from "./change-password-dialog";
import { profileInitials } from "./settings-rules";

const SUCCESS_MS = 3000;

/** The user's own profile: names (edited on request), the e-mail shown fixed, and the way to change the password. */
export function ProfileDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const data = useSidebarData();
  const user = data.currentUser;
  const [editing, setEditing] = useState(false);
  const [firstName, setFirstName] = useState(user?.first_name ?? "");
  const [lastName, setLastName] = useState(user?.last_name ?? "");
  const [touched, setTouched] = useState(false);
  const [saving, setSaving] = useState(false);
  const savingRef = useRef(false);
  const [error, setError] = useState<string | null>(null);
  const [success, setSuccess] = useState<string | null>(null);
  const [passwordOpen, setPasswordOpen] = useState(false);

  // The form follows the user record whenever it changes.
  useEffect(() => {
    // eslint-disable-next-line react-hooks/set-state-in-effect
    setFirstName(user?.first_name ?? "");
    setLastName(user?.last_name ?? "");
  }, [user?.first_name, user?.last_name]);

  useEffect(() => {
    if (!success) return;
    const timer = setTimeout(() => setSuccess(null), SUCCESS_MS);
    return () => clearTimeout(timer);
  }, [success]);

  if (!user) return null;

  const firstError = touched && firstName.trim() === "" ? "First name is required" : null;
  const lastError = touched && lastName.trim() === "" ? "Last name is required" : null;

  const cancel = () => {
    setFirstName(user.first_name);
    setLastName(user.last_name);
    setEditing(false);
    setTouched(false);
    setError(null);
    setSuccess(null);
  };

  const save = async () => {
    setTouched(true);
    if (savingRef.current || firstName.trim() === "" || lastName.trim() === "") return;
    savingRef.current = true;
    setSaving(true);
    setError(null);
    setSuccess(null);
    try {
      await data.updateProfile(firstName.trim(), lastName.trim());
      setSuccess("Profile updated successfully!");
      setEditing(false);
      setTouched(false);
    } catch (caught) {
      setError(errorMessage(caught, "Failed to update profile"));
    } finally {
      savingRef.current = false;
      setSaving(false);
    }
  };

  const close = () => {
    if (saving) return;
    cancel();
    onClose();
  };

  const displayName = [user.first_name, user.last_name].filter(Boolean).join(" ");

  return (
    <>
      <Dialog
        open={open}
        onOpenChange={(next) => (next ? undefined : close())}
        locked={saving}
        title={
          <span className="flex items-center gap-3">
            <span
              aria-hidden
              className="flex size-11 shrink-0 items-center justify-center rounded-full text-sm font-semibold"
              style={{ background: "#3f3f46", color: "#fff" }}
            >
              {profileInitials(user.first_name, user.last_name) || "?"}
            </span>
            <span className="flex min-w-0 flex-col">
              <span>Profile</span>
              <span className="truncate text-sm font-normal text-muted-foreground" data-testid="profile-email">
                {user.email}
              </span>
            </span>
          </span>
        }
        footer={
          editing ? (
            <>
              <Button variant="outline" disabled={saving} onClick={cancel}>
                Cancel
              </Button>
              <Button disabled={saving} onClick={() => void save()}>
                {saving ? "Saving..." : "Save Changes"}
              </Button>
            </>
          ) : (
            <>
              <Button variant="outline" onClick={() => setPasswordOpen(true)}>
                Change Password
              </Button>
              <Button
                onClick={() => {
                  setEditing(true);
                  setSuccess(null);
                }}
              >
                Edit Profile
              </Button>
            </>
          )
        }
      >
        <form
          className="flex flex-col gap-4"
          aria-label={displayName || "Profile"}
          onSubmit={(event) => {
            event.preventDefault();
            if (editing) void save();
          }}
        >
          <div className="grid grid-cols-2 gap-3">
            <Field label="First Name" error={firstError}>
              {({ id, describedBy }) => (
                <Input
                  id={id}
                  aria-describedby={describedBy}
                  value={firstName}
                  required
                  invalid={firstError !== null}
                  disabled={!editing || saving}
                  onChange={(event) => setFirstName(event.target.value)}
                />
              )}
            </Field>
            <Field label="Last Name" error={lastError}>
              {({ id, describedBy }) => (
                <Input
                  id={id}
                  aria-describedby={describedBy}
                  value={lastName}
                  required
                  invalid={lastError !== null}
                  disabled={!editing || saving}
                  onChange={(event) => setLastName(event.target.value)}
                />
              )}
            </Field>
          </div>
          <Field label="Email" help="Email cannot be changed">
            {({ id, describedBy }) => <Input id={id} aria-describedby={describedBy} value={user.email} disabled readOnly />}
          </Field>
          {/* Enter in a field saves while editing. */}
          <button type="submit" hidden aria-hidden tabIndex={-1} />
          {success && <Alert tone="success">{success}</Alert>}
          {error && <Alert tone="destructive">{error}</Alert>}
        </form>
      </Dialog>
      <ChangePasswordDialog open={passwordOpen} onClose={() => setPasswordOpen(false)} token={data.token} />
    </>
  );
}
