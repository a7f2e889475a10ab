import { Dialog as DialogPrimitive } from "radix-ui";
import { useStore } from "zustand";
import { ProfilePanel, type ProfilePanelProps } from "./profile-panel";
import { closeProfile, profileSheetStore } from "./profile-sheet-state";

export type ProfileSheetProps = Omit<ProfilePanelProps, "inline">;

/** The profile panel as a sheet sliding in from the right edge of the window. */
export function ProfileSheet(props: ProfileSheetProps) {
  return (
    <DialogPrimitive.Root open={props.open} onOpenChange={(open) => (open ? undefined : props.onClose())}>
      <DialogPrimitive.Portal>
        <DialogPrimitive.Overlay className="fixed inset-0 z-50 bg-overlay animate-fade-in" />
        <DialogPrimitive.Content
          aria-describedby={undefined}
          data-testid="profile-sheet"
          className="fixed inset-y-0 right-0 z-50 flex w-full max-w-[27rem] flex-col border-l border-border bg-surface-raised shadow-pop animate-slide-in-right focus:outline-none"
        >
          <DialogPrimitive.Title className="sr-only">Profile</DialogPrimitive.Title>
          <DialogPrimitive.Close
            aria-label="Close"
            className="absolute right-4 top-4 z-10 rounded-md p-1 text-muted-foreground transition-colors hover:bg-muted hover:text-foreground"
          >
            ✕
          </DialogPrimitive.Close>
          <ProfilePanel {...props} />
        </DialogPrimitive.Content>
      </DialogPrimitive.Portal>
    </DialogPrimitive.Root>
  );
}

/** The sheet bound to `openProfile`: mounted once in the workspace shell. */
export function ProfileSheetHost(props: Omit<ProfileSheetProps, "open" | "onClose" | "userId">) {
  const userId = useStore(profileSheetStore, (state) => state.userId);
  return <ProfileSheet {...props} open={userId !== null} userId={userId} onClose={closeProfile} />;
}
