import { useEffect, useState } from "react";
import { Clock, Globe, Mail, MessageSquare, CalendarDays, X, UserPen } from "lucide-react";
import { Alert } from "../../components/alert";
import { Badge } from "../../components/badge";
import { Button } from "../../components/button";
import { avatarColors } from "../rendering/authors";
import { fetchProfile } from "./profile-api";
import {
  localTimeIn,
  memberSince,
  profileBadges,
  profileDisplayName,
  profileInitials,
  relativeLastSeen,
  zoneLongName,
  type UserProfile,
} from "./profile-model";
import { errorMessage } from "../../shared/error-message";

export interface ProfilePanelProps {
  open: boolean;
  onClose: () => void;
  userId: string | null;
  token: string | null;
  currentUserId: string | null;
  onStartDirectMessage?: (userId: string) => void;
  onEditProfile?: () => void;
  /** The panel inside the channel view, rather than the sheet's content. */
  inline?: boolean;
}

type Load = { state: "idle" } | { state: "loading" } | { state: "error"; message: string } | { state: "done"; profile: UserProfile };

/** Fetches the profile afresh each time the panel opens; closing forgets it. */
function useProfile(open: boolean, token: string | null, userId: string | null): Load {
  const [load, setLoad] = useState<Load>({ state: "idle" });
  useEffect(() => {
    if (!open || !token || !userId) {
      // eslint-disable-next-line react-hooks/set-state-in-effect -- closing forgets the record and the error
      setLoad({ state: "idle" });
      return;
    }
    const abort = new AbortController();
    setLoad({ state: "loading" });
    fetchProfile(token, userId, { signal: abort.signal }).then(
      (profile) => setLoad({ state: "done", profile }),
      (error: unknown) => {
        if (abort.signal.aborted) return;
        setLoad({ state: "error", message: errorMessage(error, "Failed to load user info") });
      },
    );
    return () => abort.abort();
  }, [open, token, userId]);
  return load;
}

function Skeleton() {
  return (
    <div className="flex flex-col gap-4 p-5" aria-busy="true" aria-label="Loading profile">
      <div className="flex items-center gap-3">
        <div className="size-14 animate-pulse rounded-full bg-muted" />
        <div className="flex flex-1 flex-col gap-2">
          <div className="h-4 w-2/3 animate-pulse rounded bg-muted" />
          <div className="h-3 w-1/2 animate-pulse rounded bg-muted" />
        </div>
      </div>
      <div className="h-20 animate-pulse rounded-panel bg-muted" />
      <div className="h-32 animate-pulse rounded-panel bg-muted" />
    </div>
  );
}

function DetailCard({ icon, label, value }: { icon: React.ReactNode; label: string; value: string }) {
  return (
    <div className="flex items-start gap-3 rounded-lg border border-border bg-surface px-3 py-2.5">
      <span className="mt-0.5 text-muted-foreground">{icon}</span>
      <div className="min-w-0">
        <div className="text-[11px] font-medium uppercase tracking-wide text-muted-foreground">{label}</div>
        <div className="truncate text-sm text-foreground">{value}</div>
      </div>
    </div>
  );
}

/** The current time, refreshed every 30 s so the local time and "Active" badge stay true. */
function useNow(): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), 30_000);
    return () => clearInterval(timer);
  }, []);
  return now;
}

function ProfileContent({ profile, props }: { profile: UserProfile; props: ProfilePanelProps }) {
  const now = useNow();
  const isSelf = props.currentUserId !== null && profile.id === props.currentUserId;
  const colour = avatarColors(profile.id, props.currentUserId);
  const status = profile.workspaceStatus;
  const since = profile.createdAt ? memberSince(profile.createdAt) : null;
  const firstName = profile.firstName.trim() || "User";
  const rise = (delay: number) => ({ animationDelay: `${delay}ms` });
  return (
    <div className="flex flex-col gap-4 p-5" data-testid="profile-content">
      <section className="flex items-center gap-3 animate-rise-in" style={rise(0)}>
        <span
          className="flex size-14 shrink-0 items-center justify-center rounded-full text-base font-semibold"
          style={{ background: colour.background, color: colour.text }}
          aria-hidden
        >
          {profileInitials(profile)}
        </span>
        <div className="min-w-0 flex-1">
          <div className="flex items-center gap-2">
            <h3 className="truncate text-base font-semibold text-foreground">{profileDisplayName(profile)}</h3>
            <Badge tone={isSelf ? "accent" : "neutral"}>{isSelf ? "Profile" : "Teammate"}</Badge>
          </div>
          {profile.email && <div className="truncate text-sm text-muted-foreground">{profile.email}</div>}
          <div className="mt-1.5 flex flex-wrap gap-1.5">
            {profileBadges(profile, isSelf, now).map((badge) => (
              <Badge key={badge}>{badge}</Badge>
            ))}
          </div>
        </div>
      </section>
      <section className="rounded-panel border border-border bg-surface p-3 animate-rise-in" style={rise(60)}>
        <div className="mb-1.5 text-[11px] font-medium uppercase tracking-wide text-muted-foreground">Workspace status</div>
        <div className="flex items-start gap-2">
          <span className="text-lg leading-none" aria-hidden>
            {status.statusEmoji ?? "💬"}
          </span>
          {status.statusText ? (
            <div className="text-sm text-foreground">{status.statusText}</div>
          ) : (
            <div>
              <div className="text-sm text-foreground">No status set</div>
              <div className="text-xs text-muted-foreground">This teammate has not set a status in this workspace.</div>
            </div>
          )}
        </div>
        {status.pauseNotifications && (
          <div className="mt-2 text-xs text-warning">Notifications paused while this status is active</div>
        )}
      </section>
      <section className="grid gap-2 animate-rise-in" style={rise(120)}>
        <DetailCard icon={<Mail className="size-4" />} label="Email" value={profile.email || "—"} />
        {since && <DetailCard icon={<CalendarDays className="size-4" />} label="Member Since" value={since} />}
        {profile.timezone && (
          <DetailCard icon={<Globe className="size-4" />} label="Timezone" value={zoneLongName(profile.timezone, now)} />
        )}
        {profile.timezone && <DetailCard icon={<Clock className="size-4" />} label="Local Time" value={localTimeIn(profile.timezone, now)} />}
        {profile.lastSeenAt !== null && (
          <DetailCard icon={<Clock className="size-4" />} label="Last Active" value={relativeLastSeen(profile.lastSeenAt, now)} />
        )}
      </section>
      <section className="animate-rise-in" style={rise(180)}>
        {isSelf ? (
          <Button variant="outline" className="w-full" disabled={!props.onEditProfile} onClick={props.onEditProfile}>
            <UserPen />
            Edit Profile
          </Button>
        ) : (
          props.onStartDirectMessage && (
            <Button
              className="w-full"
              onClick={() => {
                props.onStartDirectMessage?.(profile.id);
                props.onClose();
              }}
            >
              <MessageSquare />
              {`Message ${firstName}`}
            </Button>
          )
        )}
      </section>
    </div>
  );
}

/** The profile panel's header and body; the inline form also has its own close button. */
export function ProfilePanel(props: ProfilePanelProps) {
  const load = useProfile(props.open, props.token, props.userId);
  const isSelf = props.userId !== null && props.userId === props.currentUserId;
  const body = !props.userId ? (
    <div className="flex flex-col items-center gap-1 p-8 text-center">
      <div className="text-sm font-medium text-foreground">No user selected</div>
      <div className="text-xs text-muted-foreground">Click a name or avatar in chat to view profile details here.</div>
    </div>
  ) : load.state === "error" ? (
    <div className="p-5">
      <Alert tone="destructive">{load.message}</Alert>
    </div>
  ) : load.state === "done" ? (
    <ProfileContent profile={load.profile} props={props} />
  ) : (
    <Skeleton />
  );
  return (
    <div className="flex h-full min-h-0 flex-col" data-testid="profile-panel">
      <header className="flex items-start justify-between gap-2 border-b border-border px-5 py-4">
        <div>
          <h2 className="text-sm font-semibold text-foreground">Profile</h2>
          <p className="text-xs text-muted-foreground">
            {isSelf ? "Your profile in this workspace" : "A closer look at who you are chatting with"}
          </p>
        </div>
        {props.inline && (
          <Button variant="ghost" size="icon" aria-label="Close panel" title="Close panel" onClick={props.onClose}>
            <X />
          </Button>
        )}
      </header>
      <div className="min-h-0 flex-1 overflow-y-auto">{body}</div>
    </div>
  );
}
