// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { TeammateInviteForm } from "./teammate-invite-form";

function setup() {
  const props = { onChange: vi.fn(), onSend: vi.fn(async () => {}), onSkip: vi.fn(), isLoading: false, error: null, inviteResults: null };
  render(<TeammateInviteForm {...props} />);
  return props;
}

afterEach(cleanup);

const row = (n: number) => screen.getByLabelText(`Teammate email ${n}`);

describe("teammate invite form", () => {
  it("stops at ten rows", () => {
    setup();
    const add = screen.getByRole("button", { name: "Add another teammate" });
    for (let i = 0; i < 12; i += 1) fireEvent.click(add);
    expect(screen.getAllByLabelText(/^Teammate email \d+$/)).toHaveLength(10);
    expect((add as HTMLButtonElement).disabled).toBe(true);
    screen.getByText("Add up to 10 teammates at a time.");
  });

  it("marks malformed rows one by one and sends only the valid ones", () => {
    const props = setup();
    fireEvent.click(screen.getByRole("button", { name: "Add another teammate" }));
    fireEvent.click(screen.getByRole("button", { name: "Add another teammate" }));
    fireEvent.change(row(1), { target: { value: "ann@acme" } });
    fireEvent.change(row(2), { target: { value: " Bob@Acme.io " } });
    fireEvent.change(row(3), { target: { value: "@acme.io" } });
    expect(screen.getAllByText("Invalid email format")).toHaveLength(2);
    screen.getByText("1 ready to send");
    fireEvent.click(screen.getByRole("button", { name: "Send 1 invitation & continue" }));
    expect(props.onSend).toHaveBeenCalledWith(["bob@acme.io"]);
    expect(props.onSkip).not.toHaveBeenCalled();
  });

  it("with only invalid rows offers skip, and submitting skips", () => {
    const props = setup();
    fireEvent.change(row(1), { target: { value: "nope" } });
    screen.getByRole("button", { name: "Skip for now" });
    fireEvent.click(screen.getByRole("button", { name: "Get started" }));
    expect(props.onSkip).toHaveBeenCalledTimes(1);
    expect(props.onSend).not.toHaveBeenCalled();
  });
});
