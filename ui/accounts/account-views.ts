/**
 * Puts the account views into the workspace shell's slots: the create-workspace
 * dialog, the pending-invitations view (also the no-workspace recovery view) and
 * the prompt of an invitation link opened while signed in.
 */
import { shellViews } from "../app/shell-views";
import { InvitationPromptDialog } from "./invitations/invitation-link-prompt";
import { InvitationsView } from "./invitations/invitations-view";
import { CreateWorkspaceDialog } from "./workspaces/create-workspace-dialog";
import { OrganizationSettingsDialog } from "./settings/organization-settings-dialog";
import { ProfileDialog } from "./settings/profile-dialog";

shellViews.createWorkspaceDialog = CreateWorkspaceDialog;
shellViews.invitations = InvitationsView;
shellViews.invitationPrompt = InvitationPromptDialog;
shellViews.profileDialog = ProfileDialog;
shellViews.workspaceSettingsDialog = OrganizationSettingsDialog;
