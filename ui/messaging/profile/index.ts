/**
 * The user profile sheet. Views open it about a person with
 * `openProfile(userId)`; the workspace shell mounts `ProfileSheetHost` once.
 * `ProfilePanel` with `inline` is the same content as a panel inside a view.
 */
export { openProfile, closeProfile, profileSheetStore } from "./profile-sheet-state";
export { ProfilePanel, type ProfilePanelProps } from "./profile-panel";
export { ProfileSheet, ProfileSheetHost, type ProfileSheetProps } from "./profile-sheet";
