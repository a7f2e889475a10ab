/**
 * Puts the account views into the workspace shell's slots: the create-workspace
 * dialog and the pending-invitations view (also the no-workspace recovery view).
 */
import { shellViews } from "../app/shell-views";
import { InvitationsView } from "./invitations/invitations-view";
import { CreateWorkspaceDialog } from "./workspaces/create-workspace-dialog";

shellViews.createWorkspaceDialog = CreateWorkspaceDialog;
shellViews.invitations = InvitationsView;
