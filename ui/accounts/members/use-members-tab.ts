/**
 * The members tab's state and actions: the three lists with their loading
 * flags, the banner, the one action running at a time, and the refresh that
 * follows every change (also when another member's change arrives live).
 */
import { useCallback, useEffect, useRef, useState } from "react";
import { realtimeConnection } from "../../realtime";
import { errorMessage } from "../../shared/error-message";
import { membersApi } from "./members-api";
import {
  canManage,
  memberActionSuccess,
  memberName,
  reviewBannerText,
  type AccessRequest,
  type Banner,
  type Invitation,
  type Member,
  type MemberAction,
} from "./members-data";

export interface MembersTabInputs {
  orgId: string;
  token: string | null;
  role: string;
  onMembersUpdated(): void;
  onWorkspacesUpdated(): Promise<void> | void;
}

interface Lists {
  members: Member[] | null;
  invitations: Invitation[];
  requests: AccessRequest[];
}

const LOADS = {
  members: { log: "[OrgMembersTab] Failed to load members:", fallback: "Failed to load workspace members." },
  invitations: { log: "[OrgMembersTab] Failed to load invitations:", fallback: "Failed to load invitations." },
  requests: { log: "[OrgMembersTab] Failed to load workspace access requests:", fallback: "Failed to load workspace access requests." },
} as const;

export function useMembersTab({ orgId, token, role, onMembersUpdated, onWorkspacesUpdated }: MembersTabInputs) {
  const manager = canManage(role);
  const [lists, setLists] = useState<Lists>({ members: null, invitations: [], requests: [] });
  const [loading, setLoading] = useState({ members: false, invitations: false, requests: false });
  const [banner, setBanner] = useState<Banner | null>(null);
  const [actionKey, setActionKey] = useState<string | null>(null);
  const actionRef = useRef<string | null>(null);
  // Answers for an earlier workspace or token are dropped.
  const generation = useRef(0);

  const load = useCallback(
    async <K extends keyof Lists>(key: K, run: () => Promise<NonNullable<Lists[K]>>) => {
      const mine = generation.current;
      setLoading((flags) => ({ ...flags, [key]: true }));
      try {
        const value = await run();
        if (mine === generation.current) setLists((current) => ({ ...current, [key]: value }));
      } catch (error) {
        if (mine !== generation.current) return;
        console.error(LOADS[key].log, error);
        setBanner({ variant: "destructive", message: errorMessage(error, LOADS[key].fallback) });
      } finally {
        if (mine === generation.current) setLoading((flags) => ({ ...flags, [key]: false }));
      }
    },
    [],
  );

  const loadLists = useCallback(() => {
    const api = membersApi(token);
    const work: Promise<void>[] = [load("members", () => api.members(orgId))];
    if (manager) {
      work.push(load("invitations", () => api.invitations()));
      work.push(load("requests", () => api.accessRequests(orgId)));
    }
    return Promise.all(work);
  }, [load, manager, orgId, token]);

  useEffect(() => {
    generation.current += 1;
    // eslint-disable-next-line react-hooks/set-state-in-effect
    setLists({ members: null, invitations: [], requests: [] });
    void loadLists();
  }, [loadLists]);

  // Another member's change (a join, a role, a removal, a rename) reloads the lists live.
  useEffect(() => realtimeConnection.addMembershipListener((change) => {
    if (change.orgId === orgId) void loadLists();
  }), [loadLists, orgId]);

  /** Reloads the lists and tells the workspace, all at once. */
  const refreshAll = useCallback(async () => {
    onMembersUpdated();
    await Promise.all([loadLists(), Promise.resolve(onWorkspacesUpdated()).catch(() => undefined)]);
  }, [loadLists, onMembersUpdated, onWorkspacesUpdated]);

  /** Runs one action at a time under its key; answers false when another one is running. */
  const runAction = useCallback(async (key: string, work: () => Promise<string>, fallback: string): Promise<boolean> => {
    if (actionRef.current !== null) return false;
    actionRef.current = key;
    setActionKey(key);
    setBanner(null);
    try {
      const message = await work();
      setBanner({ variant: "default", message });
      return true;
    } catch (error) {
      setBanner({ variant: "destructive", message: errorMessage(error, fallback) });
      return false;
    } finally {
      actionRef.current = null;
      setActionKey(null);
    }
  }, []);

  const api = membersApi(token);

  const memberAction = (action: MemberAction, member: Member) =>
    runAction(
      `${action}:${member.id}`,
      async () => {
        if (action === "make-admin") await api.changeRole(orgId, member.id, "admin");
        else if (action === "make-member") await api.changeRole(orgId, member.id, "member");
        else if (action === "remove") await api.removeMember(orgId, member.id);
        else await api.transferOwnership(orgId, member.id);
        await refreshAll();
        return memberActionSuccess(action, memberName(member));
      },
      "Workspace update failed.",
    );

  const review = (request: AccessRequest, verdict: "approve" | "deny") =>
    runAction(
      `${verdict}:${request.id}`,
      async () => {
        const answer = await api.reviewAccessRequest(orgId, request.id, verdict);
        await refreshAll();
        return reviewBannerText(answer);
      },
      "Failed to review workspace access request.",
    );

  const revoke = (invitation: Invitation) =>
    runAction(
      `revoke:${invitation.id}`,
      async () => {
        await api.revokeInvitation(invitation.id);
        await load("invitations", () => api.invitations());
        return `Invitation for ${invitation.invitee_email} was revoked.`;
      },
      "Failed to revoke invitation.",
    );

  const resend = (invitation: Invitation) =>
    runAction(
      `resend:${invitation.id}`,
      async () => {
        const answer = await api.resendInvitation(invitation.id);
        await load("invitations", () => api.invitations());
        return reviewBannerText(answer) || `A new invitation link was sent to ${invitation.invitee_email}.`;
      },
      "Failed to resend invitation.",
    );

  const reloadInvitations = () => (manager ? load("invitations", () => api.invitations()) : Promise.resolve());

  return { manager, lists, loading, banner, setBanner, actionKey, runAction, memberAction, review, revoke, resend, reloadInvitations };
}
