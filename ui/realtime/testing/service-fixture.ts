/**
 * A workspace with two members on a real orbisk-service: Alice owns it and
 * invited Bob; both belong to its "general" channel.
 */
import { startOrbiskService, type OrbiskService, type Session } from "../../../tests/support/orbisk-service";

export interface TwoMemberWorkspace {
  service: OrbiskService;
  alice: Session;
  bob: Session;
  generalId: string;
}

export async function twoMemberWorkspace(service?: OrbiskService): Promise<TwoMemberWorkspace> {
  const svc = service ?? (await startOrbiskService());
  const stamp = Math.random().toString(36).slice(2, 8);
  const alice = await svc.signUp({ email: `alice-${stamp}@example.test`, firstName: "Alice", lastName: "Owner", orgName: `Acme ${stamp}` });
  const bobEmail = `bob-${stamp}@example.test`;
  await svc.api("/invitations/send", { token: alice.token, body: { orgId: alice.orgId, emails: [bobEmail] } });
  const mail = (await svc.outbox()).filter((m) => m.kind === "invitation" && m.to === bobEmail).pop();
  const invitationToken = mail?.data.token;
  if (typeof invitationToken !== "string") throw new Error("the invitation mail carries no token");
  const bob = await svc.signUp({ email: bobEmail, firstName: "Bob", lastName: "Member", invitationToken });
  const { channels } = await svc.chat<{ channels: { id: string | number; name: string }[] }>("/channels", { token: bob.token });
  const general = channels.find((channel) => channel.name.toLowerCase() === "general");
  if (!general) throw new Error("Bob sees no general channel");
  return { service: svc, alice, bob, generalId: String(general.id) };
}

/** Waits until `condition` holds, checking every 25 ms. */
export async function eventually(condition: () => boolean, what: string, timeoutMs = 10_000): Promise<void> {
  const deadline = Date.now() + timeoutMs;
  while (!condition()) {
    if (Date.now() > deadline) throw new Error(`Timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
}
