// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { ConfirmDialog } from "./confirm-dialog";

afterEach(cleanup);

function renderDialog(busy: boolean) {
  const onClose = vi.fn();
  const onConfirm = vi.fn();
  render(
    <ConfirmDialog
      open
      busy={busy}
      title="Open invited workspace?"
      description="Continue?"
      confirmLabel="Open Workspace"
      cancelLabel="Stay on sign in"
      error="Could not open it"
      onConfirm={onConfirm}
      onClose={onClose}
    />,
  );
  return { onClose, onConfirm };
}

describe("ConfirmDialog", () => {
  it("confirms, cancels and closes on Escape when idle", () => {
    const { onClose, onConfirm } = renderDialog(false);
    expect(screen.getByRole("alert")).toHaveTextContent("Could not open it");
    fireEvent.click(screen.getByRole("button", { name: "Open Workspace" }));
    expect(onConfirm).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole("button", { name: "Stay on sign in" }));
    fireEvent.keyDown(screen.getByRole("dialog"), { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(2);
    expect(screen.getByRole("button", { name: "Close" })).toBeInTheDocument();
  });

  it("while busy reads Working..., disables both buttons, hides the close button and ignores Escape", () => {
    const { onClose } = renderDialog(true);
    expect(screen.getByRole("button", { name: "Working..." })).toBeDisabled();
    expect(screen.getByRole("button", { name: "Stay on sign in" })).toBeDisabled();
    expect(screen.queryByRole("button", { name: "Close" })).toBeNull();
    fireEvent.keyDown(screen.getByRole("dialog"), { key: "Escape" });
    expect(onClose).not.toHaveBeenCalled();
  });
});
