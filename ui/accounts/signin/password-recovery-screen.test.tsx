// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import type { AppDestination } from "../../app/navigation";
import { PasswordRecoveryScreen } from "./password-recovery-screen";

let answers: Record<string, [number, unknown]>;
let requests: { path: string; body: unknown }[];

beforeEach(() => {
  vi.useFakeTimers();
  requests = [];
  answers = {
    "/auth/forgot-password": [200, { success: true }],
    "/auth/verify-reset-code": [200, { valid: true }],
    "/auth/reset-password": [200, { success: true }],
  };
  vi.stubGlobal(
    "fetch",
    vi.fn(async (url: string, init: RequestInit = {}) => {
      const path = new URL(url).pathname;
      requests.push({ path, body: JSON.parse(String(init.body)) });
      const [status, payload] = answers[path] ?? [404, {}];
      return new Response(JSON.stringify(payload), { status });
    }),
  );
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

/** Lets pending request promises settle under fake timers. */
const settle = () => act(async () => {
  for (let i = 0; i < 5; i += 1) await Promise.resolve();
});

async function reachCodeStep(navigations: AppDestination[] = []) {
  render(<PasswordRecoveryScreen search={{ email: "  Sam@Orbisk.dev " }} navigate={(d) => navigations.push(d)} />);
  fireEvent.click(screen.getByRole("button", { name: "Send reset code" }));
  await settle();
  expect(screen.getByRole("heading", { name: "Check your email" })).toBeInTheDocument();
}

const cell = (n: number) => screen.getByLabelText(`Verification code digit ${n} of 6`);

describe("password recovery", () => {
  it("sends the address trimmed and lower-cased, and blocks resending for 60 seconds", async () => {
    await reachCodeStep();
    expect(requests).toEqual([{ path: "/auth/forgot-password", body: { email: "sam@orbisk.dev" } }]);
    expect(screen.getByRole("button", { name: "Resend in 60s" })).toBeDisabled();
    await act(async () => vi.advanceTimersByTime(59_000));
    expect(screen.getByRole("button", { name: "Resend in 1s" })).toBeDisabled();
    await act(async () => vi.advanceTimersByTime(1_000));
    expect(screen.getByRole("button", { name: "Resend code" })).toBeEnabled();
  });

  it("resends silently even on an error status, restarting the countdown and emptying the cells", async () => {
    await reachCodeStep();
    fireEvent.change(cell(1), { target: { value: "4" } });
    await act(async () => vi.advanceTimersByTime(60_000));
    answers["/auth/forgot-password"] = [500, { error: "Mailer down" }];
    fireEvent.click(screen.getByRole("button", { name: "Resend code" }));
    await settle();
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.getByRole("button", { name: "Resend in 60s" })).toBeDisabled();
    expect(cell(1)).toHaveValue("");
    expect(requests.filter((r) => r.path === "/auth/forgot-password")).toHaveLength(2);
  });

  it("shows the service's text when it refuses a resend with 429, and keeps the entered code", async () => {
    await reachCodeStep();
    fireEvent.change(cell(1), { target: { value: "4" } });
    await act(async () => vi.advanceTimersByTime(60_000));
    answers["/auth/forgot-password"] = [429, { error: "Too many reset requests. Try again in a minute." }];
    fireEvent.click(screen.getByRole("button", { name: "Resend code" }));
    await settle();
    expect(screen.getByRole("alert")).toHaveTextContent("Too many reset requests. Try again in a minute.");
    expect(screen.getByRole("button", { name: "Resend code" })).toBeEnabled();
    expect(cell(1)).toHaveValue("4");
  });

  it("shows the service's text when it refuses the first code with 429", async () => {
    answers["/auth/forgot-password"] = [429, { error: "Too many reset requests. Try again in a minute." }];
    render(<PasswordRecoveryScreen search={{ email: "sam@orbisk.dev" }} navigate={() => undefined} />);
    fireEvent.click(screen.getByRole("button", { name: "Send reset code" }));
    await settle();
    expect(screen.getByRole("alert")).toHaveTextContent("Too many reset requests. Try again in a minute.");
    expect(screen.queryByRole("heading", { name: "Check your email" })).toBeNull();
  });

  it("spreads six digits pasted into the third cell over cells 3 to 6 and focuses the sixth; a letter changes nothing", async () => {
    await reachCodeStep();
    fireEvent.change(cell(1), { target: { value: "7" } });
    expect(document.activeElement).toBe(cell(2));
    fireEvent.paste(cell(3), { clipboardData: { getData: () => "987654" } });
    expect([1, 2, 3, 4, 5, 6].map((n) => (cell(n) as HTMLInputElement).value)).toEqual(["7", "", "9", "8", "7", "6"]);
    expect(document.activeElement).toBe(cell(6));
    fireEvent.change(cell(4), { target: { value: "x" } });
    expect(cell(4)).toHaveValue("8");
    fireEvent.keyDown(cell(2), { key: "Backspace" });
    expect(document.activeElement).toBe(cell(1));
  });

  it("verifies only a complete code and shows the service's text for a wrong one", async () => {
    await reachCodeStep();
    const verify = screen.getByRole("button", { name: "Verify code" });
    fireEvent.change(cell(1), { target: { value: "12345" } });
    expect(verify).toBeDisabled();
    fireEvent.change(cell(6), { target: { value: "6" } });
    expect(verify).toBeEnabled();
    answers["/auth/verify-reset-code"] = [200, { valid: false }];
    fireEvent.click(verify);
    await settle();
    expect(screen.getByRole("alert")).toHaveTextContent("Invalid or expired code");
    expect(requests.at(-1)).toEqual({ path: "/auth/verify-reset-code", body: { email: "sam@orbisk.dev", code: "123456" } });
  });

  it("resets with the verified code and returns to sign-in with the address", async () => {
    const navigations: AppDestination[] = [];
    await reachCodeStep(navigations);
    fireEvent.change(cell(1), { target: { value: "654321" } });
    fireEvent.click(screen.getByRole("button", { name: "Verify code" }));
    await settle();
    const reset = screen.getByRole("button", { name: "Reset password" });
    fireEvent.change(screen.getByLabelText("New password"), { target: { value: "abcdef" } });
    fireEvent.change(screen.getByLabelText("Confirm password"), { target: { value: "abcdeg" } });
    expect(reset).toBeDisabled();
    expect(screen.getByLabelText("Confirm password")).toHaveAttribute("aria-invalid", "true");
    fireEvent.change(screen.getByLabelText("Confirm password"), { target: { value: "abcdef" } });
    expect(screen.getByText("Match")).toBeInTheDocument();
    fireEvent.click(reset);
    await settle();
    expect(requests.at(-1)).toEqual({
      path: "/auth/reset-password",
      body: { email: "sam@orbisk.dev", code: "654321", newPassword: "abcdef" },
    });
    expect(screen.getByRole("heading", { name: "Password reset!" })).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Sign in" }));
    expect(navigations).toEqual([{ to: "/login", search: { inviteToken: undefined, email: "sam@orbisk.dev" } }]);
  });
});
