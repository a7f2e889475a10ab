// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanup, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import type { AppDestination } from "../../app/navigation";
import { SignInScreen } from "./sign-in-screen";

type Route = (body: Record<string, unknown> | null, init: RequestInit) => [number, unknown] | Promise<[number, unknown]>;

/** Answers the screen's requests from a table keyed by path; records every request. */
function serviceStub(routes: Record<string, Route>) {
  const calls: { path: string; body: Record<string, unknown> | null; init: RequestInit }[] = [];
  vi.stubGlobal(
    "fetch",
    vi.fn(async (url: string, init: RequestInit = {}) => {
      const path = new URL(url).pathname;
      const body = typeof init.body === "string" ? (JSON.parse(init.body) as Record<string, unknown>) : null;
      calls.push({ path, body, init });
      const route = routes[path];
      if (!route) throw new TypeError(`unexpected request ${path}`);
      const [status, payload] = await route(body, init);
      return new Response(JSON.stringify(payload), { status, headers: { "Content-Type": "application/json" } });
    }),
  );
  return calls;
}

function renderScreen(search: { inviteToken?: string; email?: string } = {}) {
  const navigations: AppDestination[] = [];
  render(<SignInScreen search={search} navigate={(d) => navigations.push(d)} />);
  return navigations;
}

const grant = (orgId: string) => [200, { token: "h.eyJzdWIiOiJ1MSJ9.s", userId: "u1", orgId }] as [number, unknown];

beforeEach(() => localStorage.clear());
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

async function submit(email: string | null, password: string) {
  const user = userEvent.setup();
  if (email !== null) await user.type(screen.getByLabelText("Email address"), email);
  await user.type(screen.getByLabelText("Password"), password);
  await user.click(screen.getByRole("button", { name: "Sign in" }));
  return user;
}

describe("sign-in errors", () => {
  it.each([
    ["Invalid credentials", true],
    ["Account locked", false],
  ])("the error %j shows the recovery help: %s", async (error, withHelp) => {
    serviceStub({ "/auth/login": () => [401, { error }] });
    renderScreen();
    await submit("ann@example.com", "secret1");
    const alert = await screen.findByRole("alert");
    expect(alert).toHaveTextContent(error);
    const help = screen.queryByText("Check the password, then reset it if you are not sure.");
    expect(help !== null).toBe(withHelp);
    expect(within(alert).queryByRole("button", { name: "Reset password" }) !== null).toBe(withHelp);
    expect(within(alert).queryByRole("button", { name: "Re-send workspace invitations" }) !== null).toBe(withHelp);
  });

  it("shows the service's own text of a 429 answer", async () => {
    const text = "Too many sign-in attempts. Try again in 30 seconds.";
    serviceStub({ "/auth/login": () => [429, { error: text }] });
    renderScreen();
    await submit("ann@example.com", "secret1");
    expect(await screen.findByRole("alert")).toHaveTextContent(text);
  });

  it("the invitation re-send dialog opened from the error sends only the recovery request and shows its result", async () => {
    const calls = serviceStub({
      "/auth/login": () => [401, { error: "Invalid credentials" }],
      "/invitations/recover": () => [200, { message: "Invitations are on their way." }],
    });
    renderScreen();
    const user = await submit("ann@example.com", "secret1");
    const alert = await screen.findByRole("alert");
    await user.click(within(alert).getByRole("button", { name: "Re-send workspace invitations" }));
    const dialog = await screen.findByRole("dialog");
    await user.click(within(dialog).getByRole("button", { name: "Re-send invitations" }));
    expect(await within(dialog).findByText("Invitations are on their way.")).toBeInTheDocument();
    expect(calls.map((call) => call.path)).toEqual(["/auth/login", "/invitations/recover"]);
    expect(calls[1]?.body).toEqual({ email: "ann@example.com" });
  });

  it("lands on /select-workspace with orgId removed when the grant has no workspace", async () => {
    localStorage.setItem("orgId", "stale");
    const calls = serviceStub({ "/auth/login": () => grant("") });
    const navigations = renderScreen();
    await submit("Ann@Example.com", "secret1");
    await waitFor(() => expect(navigations).toEqual([{ to: "/select-workspace", search: {}, replace: true }]));
    expect(calls[0]?.body).toEqual({ email: "Ann@Example.com", password: "secret1", explicitWorkspaceSelection: true });
    expect(localStorage.getItem("orgId")).toBeNull();
    expect(localStorage.getItem("token")).toBe("h.eyJzdWIiOiJ1MSJ9.s");
  });
});

describe("sign-in with an invitation", () => {
  const invited = { organizationName: "Acme", organizationId: "org-acme", inviterName: "Ada", email: "ann@example.com", userExists: true };

  it("accepts a fresh invitation through login-with-invite with the tied, read-only address", async () => {
    const calls = serviceStub({
      "/invitations/validate/inv-1": () => [200, { ...invited, valid: true }],
      "/auth/login-with-invite": () => grant("org-acme"),
    });
    const navigations = renderScreen({ inviteToken: "inv-1" });
    expect(screen.getByRole("button", { name: "Checking invitation..." })).toBeDisabled();
    await screen.findByText("You've been invited!");
    expect(screen.getByText("Ada invited you to join Acme")).toBeInTheDocument();
    expect(screen.getByRole("heading", { name: "Sign in to accept" })).toBeInTheDocument();
    const email = screen.getByLabelText("Email address");
    expect(email).toHaveValue("ann@example.com");
    expect(email).toHaveAttribute("readonly");
    expect(screen.getByText("This invitation is tied to ann@example.com. Sign in with this email to continue.")).toBeInTheDocument();
    await submit(null, "secret1");
    await waitFor(() => expect(navigations).toEqual([{ to: "/", search: {} }]));
    expect(calls.at(-1)).toMatchObject({ path: "/auth/login-with-invite", body: { email: "ann@example.com", password: "secret1", invitationToken: "inv-1" } });
    expect(calls[0]?.init.headers).toBeUndefined();
    expect(localStorage.getItem("orgId")).toBe("org-acme");
  });

  it("for an already used invitation signs in plainly, then asks before opening the invited workspace", async () => {
    const calls = serviceStub({
      "/invitations/validate/inv-2": () => [410, { ...invited, valid: false, reason: "already_used", alreadyMember: true }],
      "/auth/login": () => grant("org-home"),
      "/auth/switch-org": () => [200, { token: "h.eyJzdWIiOiJ1MSIsIm9yZ0lkIjoib3JnLWFjbWUifQ.s", orgId: "org-acme" }],
    });
    const navigations = renderScreen({ inviteToken: "inv-2" });
    await screen.findByText("This invitation was already used");
    expect(screen.getByText("Sign in with ann@example.com to open Acme if this workspace already belongs to you.")).toBeInTheDocument();
    expect(screen.getByRole("alert")).toHaveTextContent("This invitation was already used. Sign in if you already joined");
    const user = await submit(null, "secret1");

    const dialog = await screen.findByRole("dialog", { name: "Open invited workspace?" });
    expect(dialog).toHaveTextContent("You signed in successfully. Continue into Acme now?");
    expect(calls.map((c) => c.path)).toEqual(["/invitations/validate/inv-2", "/auth/login"]);
    expect(localStorage.getItem("token")).toBeNull();

    await user.click(within(dialog).getByRole("button", { name: "Open Workspace" }));
    await waitFor(() => expect(navigations).toEqual([{ to: "/", search: {} }]));
    expect(calls.at(-1)).toMatchObject({ path: "/auth/switch-org", body: { orgId: "org-acme" } });
    expect((calls.at(-1)?.init.headers as Record<string, string>).Authorization).toBe("Bearer h.eyJzdWIiOiJ1MSJ9.s");
    expect(localStorage.getItem("orgId")).toBe("org-acme");
  });

  it("keeps the dialog open with the error and no stored session when opening the workspace fails", async () => {
    serviceStub({
      "/invitations/validate/inv-3": () => [200, { ...invited, valid: true, alreadyMember: true }],
      "/auth/login": () => grant("org-home"),
      "/auth/switch-org": () => [500, {}],
    });
    const navigations = renderScreen({ inviteToken: "inv-3" });
    await screen.findByText("You're already in this workspace");
    const user = await submit(null, "secret1");
    const dialog = await screen.findByRole("dialog", { name: "Open invited workspace?" });
    await user.click(within(dialog).getByRole("button", { name: "Open Workspace" }));
    await within(dialog).findByText("You signed in successfully, but Orbisk could not open Acme. Please try again.");
    expect(navigations).toEqual([]);
    expect(localStorage.getItem("token")).toBeNull();
    await user.click(within(dialog).getByRole("button", { name: "Stay on sign in" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(localStorage.getItem("token")).toBeNull();
  });

  it("offers a newer invite and follows it to /login with the replacement token", async () => {
    serviceStub({
      "/invitations/validate/old": () => [200, { ...invited, valid: true, replacedByNewerInvitation: true, replacementToken: "new" }],
    });
    const navigations = renderScreen({ inviteToken: "old" });
    const dialog = await screen.findByRole("dialog", { name: "Use the newer invite?" });
    expect(dialog).toHaveTextContent("This invite link was replaced by a newer invite for Acme. Continue with the updated invite now?");
    await userEvent.setup().click(within(dialog).getByRole("button", { name: "Use Newer Invite" }));
    expect(navigations).toEqual([{ to: "/login", search: { inviteToken: "new", email: "ann@example.com" }, replace: true }]);
  });

  it("lets a plain sign-in go ahead when the check cannot be made", async () => {
    serviceStub({
      "/invitations/validate/inv-4": () => {
        throw new TypeError("Failed to fetch");
      },
      "/auth/login-with-invite": () => [400, { error: "Invitation not found" }],
    });
    renderScreen({ inviteToken: "inv-4" });
    expect(await screen.findByText("Failed to validate invitation. Please try again.")).toBeInTheDocument();
    expect(screen.getByRole("heading", { name: "Welcome back" })).toBeInTheDocument();
    await submit("ann@example.com", "secret1");
    expect(await screen.findByText("Invitation not found")).toBeInTheDocument();
  });
});
