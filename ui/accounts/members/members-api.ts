/**
 * The members tab's requests, all through the settings request helper:
 * members, invitations and access requests of a workspace, and the changes
 * an owner or admin makes to them.
 */
import { settingsRequest } from "../../service/request";
import { readAccessRequests, readMembers, readPendingInvitations, type AccessRequest, type Invitation, type Member } from "./members-data";

/** "/orgs/{orgId}/..." with every piece encoded. */
const org = (orgId: string, ...rest: string[]) => `/${["orgs", orgId, ...rest].map((piece) => encodeURIComponent(piece)).join("/")}`;

export interface MembersApi {
  members(orgId: string): Promise<Member[]>;
  invitations(): Promise<Invitation[]>;
  accessRequests(orgId: string): Promise<AccessRequest[]>;
  sendInvitations(orgId: string, emails: string[]): Promise<unknown>;
  changeRole(orgId: string, memberId: string, role: "admin" | "member"): Promise<void>;
  removeMember(orgId: string, memberId: string): Promise<void>;
  transferOwnership(orgId: string, memberId: string): Promise<void>;
  revokeInvitation(invitationId: string): Promise<void>;
  resendInvitation(invitationId: string): Promise<unknown>;
  reviewAccessRequest(orgId: string, requestId: string, verdict: "approve" | "deny"): Promise<unknown>;
}

/** The requests bound to a session token. */
export function membersApi(token: string | null): MembersApi {
  const call = (path: string, method = "GET", body?: unknown) => settingsRequest(path, token, body === undefined ? { method } : { method, body });
  return {
    members: async (orgId) => readMembers(await call(org(orgId, "memberships"))),
    invitations: async () => readPendingInvitations(await call("/invitations")),
    accessRequests: async (orgId) => readAccessRequests(await call(org(orgId, "workspace-access-requests"))),
    sendInvitations: (orgId, emails) => call("/invitations/send", "POST", { orgId, emails }),
    changeRole: async (orgId, memberId, role) => {
      await call(org(orgId, "memberships", memberId, "role"), "PATCH", { role });
    },
    removeMember: async (orgId, memberId) => {
      await call(org(orgId, "memberships", memberId), "DELETE");
    },
    transferOwnership: async (orgId, memberId) => {
      await call(org(orgId, "transfer-ownership"), "POST", { memberId });
    },
    revokeInvitation: async (invitationId) => {
      await call(`/invitations/${encodeURIComponent(invitationId)}`, "DELETE");
    },
    resendInvitation: (invitationId) => call(`/invitations/${encodeURIComponent(invitationId)}/resend`, "POST"),
    reviewAccessRequest: (orgId, requestId, verdict) => call(org(orgId, "workspace-access-requests", requestId, verdict), "POST"),
  };
}
