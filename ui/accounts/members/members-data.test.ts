import { describe, expect, it } from "vitest";
import {
  confirmationText,
  expiresText,
  inviteAddresses,
  inviteRowErrors,
  isLastOwner,
  memberActions,
  memberActionSuccess,
  memberInitials,
  memberName,
  readAccessRequests,
  readMembers,
  readPendingInvitations,
  resultBadge,
  resultLine,
  reviewBannerText,
  sendButtonLabel,
  sendResultRows,
  type Member,
} from "./members-data";

const member = (id: string, role: Member["role"], first = "", last = "", email = `${id}@x.test`): Member => ({
  id,
  role,
  first_name: first,
  last_name: last,
  email,
});

describe("member rows", () => {
  const owner = member("o", "owner");
  const admin = member("a", "admin");
  const plain = member("m", "member");

  it.each([
    { viewer: "owner", viewerId: "o", target: plain, actions: ["make-admin", "transfer", "remove"] },
    { viewer: "owner", viewerId: "o", target: admin, actions: ["make-member", "transfer", "remove"] },
    { viewer: "owner", viewerId: "o", target: owner, actions: [] },
    { viewer: "admin", viewerId: "a", target: plain, actions: ["remove"] },
    { viewer: "admin", viewerId: "a2", target: admin, actions: [] },
    { viewer: "admin", viewerId: "a", target: owner, actions: [] },
    { viewer: "member", viewerId: "m2", target: plain, actions: [] },
    { viewer: "admin", viewerId: "m", target: plain, actions: [] },
  ])("$viewer sees $actions on a $target.role row", ({ viewer, viewerId, target, actions }) => {
    expect(memberActions(viewer, viewerId, target)).toEqual(actions);
  });

  it.each([
    [member("1", "member", "Ada", "Lovelace"), "Ada Lovelace", "AL"],
    [member("2", "member", "", "", "zed@x.test"), "zed@x.test", "Z"],
    [member("3", "member", "", "Solo", "s@x.test"), "Solo", "SS"],
    [member("4", "member", "Mono", ""), "Mono", "M"],
  ])("name and initials of %j", (record, name, initials) => {
    expect(memberName(record)).toBe(name);
    expect(memberInitials(record)).toBe(initials);
  });

  it.each([
    [[owner, admin], "owner", "o", true],
    [[owner, member("o2", "owner")], "owner", "o", false],
    [null, "owner", "o", false],
    [[owner], "admin", "o", false],
    [[owner], "owner", null, false],
  ] as const)("last owner of %j as %s %s: %s", (members, role, id, expected) => {
    expect(isLastOwner(members as Member[] | null, role, id)).toBe(expected);
  });

  it.each([
    ["make-admin", "Ada is now admin."],
    ["make-member", "Ada is now member."],
    ["remove", "Ada was removed from the workspace."],
    ["transfer", "Ada is now the workspace owner."],
  ] as const)("%s success text", (action, line) => {
    expect(memberActionSuccess(action, "Ada")).toBe(line);
  });
});

describe("reading the lists", () => {
  it("keeps members with ids and reads numeric ids and unknown roles", () => {
    expect(
      readMembers({ members: [{ id: 7, first_name: "A", last_name: "B", email: "a@x", role: "boss" }, { first_name: "no id" }, "junk"] }),
    ).toEqual([{ id: "7", first_name: "A", last_name: "B", email: "a@x", role: "member" }]);
    expect(readMembers({})).toEqual([]);
  });

  it("lists only pending invitations that have not expired", () => {
    const list = readPendingInvitations({
      invitations: [
        { id: "1", invitee_email: "a@x", status: "pending", isExpired: false, remainingDays: 3 },
        { id: "2", invitee_email: "b@x", status: "pending", isExpired: true, remainingDays: 0 },
        { id: "3", invitee_email: "c@x", status: "accepted", isExpired: false, remainingDays: 3 },
        { id: "4", invitee_email: "d@x", status: "revoked", isExpired: false, remainingDays: 3 },
      ],
    });
    expect(list.map((i) => i.id)).toEqual(["1"]);
  });

  it("reads access requests with their time in seconds", () => {
    expect(readAccessRequests({ requests: [{ id: "r", requester_email: "q@x", updated_at: 1700000000 }, { requester_email: "no id" }] })).toEqual([
      { id: "r", requester_email: "q@x", updated_at: 1700000000 },
    ]);
  });

  it.each([
    [1, "Expires in 1 day"],
    [2, "Expires in 2 days"],
    [0, "Expires in 0 days"],
  ])("%i days → %j", (days, line) => {
    expect(expiresText(days)).toBe(line);
  });

  it.each([
    [{ message: "Approved." }, "Approved."],
    [{ message: "Approved.", warning: "Old link replaced." }, "Approved. Old link replaced."],
    [null, ""],
  ])("review banner of %j", (answer, line) => {
    expect(reviewBannerText(answer)).toBe(line);
  });
});

describe("invite form", () => {
  it("names each row without a valid address, counting from 1", () => {
    expect(inviteRowErrors(["a@x.test", "nope", " ", " b@y.io "])).toEqual([
      "Email 2: Please enter a valid email address",
      "Email 3: Please enter a valid email address",
    ]);
  });

  it("sends the rows trimmed and lower-cased", () => {
    expect(inviteAddresses([" A@X.Test ", "b@y.io"])).toEqual(["a@x.test", "b@y.io"]);
  });

  it.each([
    [1, false, "Send Invitation"],
    [3, false, "Send 3 Invitations"],
    [3, true, "Sending Invitations..."],
  ])("%i rows, sending %s → %j", (rows, sending, label) => {
    expect(sendButtonLabel(rows, sending)).toBe(label);
  });

  it("shows one Sent and one Not sent row for one valid and one refused address", () => {
    const rows = sendResultRows({
      results: [{ email: "ok@x.test" }, { email: "again@x.test", warning: "An older invite was replaced." }],
      failed: [{ email: "member@x.test", error: "Already a member of this workspace" }, { email: "bad" }],
    });
    expect(rows.map((row) => [row.email, resultBadge(row), resultLine(row)])).toEqual([
      ["ok@x.test", "Sent", "Invitation sent"],
      ["again@x.test", "Updated", "Invitation sent. An older invite was replaced."],
      ["member@x.test", "Not sent", "Already a member of this workspace"],
      ["bad", "Not sent", "Invitation failed"],
    ]);
  });
});

describe("confirmations", () => {
  const ada = member("1", "member", "Ada", "Lovelace");
  it.each([
    [{ kind: "remove", member: ada }, "Remove Ada Lovelace?", "Ada Lovelace will immediately lose access to this workspace.", "Remove member"],
    [
      { kind: "transfer", member: ada },
      "Transfer ownership to Ada Lovelace?",
      "Ada Lovelace will become the workspace owner, and your role will change to admin.",
      "Transfer ownership",
    ],
    [
      { kind: "revoke", invitation: { id: "i", invitee_email: "q@x.test", status: "pending", isExpired: false, remainingDays: 2 } },
      "Revoke invitation for q@x.test?",
      "This invite link will stop working immediately.",
      "Revoke invitation",
    ],
  ] as const)("%j", (confirmation, title, description, confirmLabel) => {
    expect(confirmationText(confirmation)).toEqual({ title, description, confirmLabel });
  });
});
