// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, render, screen } from "@testing-library/react";
import { FIRST_PAINT_WAIT_LIMIT_MS } from "../../app/after-paint";
import { deferredDialog } from "./deferred-dialog";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

interface Props {
  open: boolean;
  title: string;
}

/** A dialog whose code "loads" through a counted loader. */
function countedDialog() {
  const load = vi.fn(async () =>
    function FakeDialog({ open, title }: Props) {
      return <div data-testid="dialog">{open ? `open: ${title}` : "closed"}</div>;
    },
  );
  return { load, Dialog: deferredDialog<Props>(load) };
}

describe("deferredDialog", () => {
  it("loads nothing and renders nothing while it has never been open", () => {
    const { load, Dialog } = countedDialog();
    const { container } = render(<Dialog open={false} title="Use the newer invite?" />);
    expect(container).toBeEmptyDOMElement();
    expect(load).not.toHaveBeenCalled();
  });

  it("loads its code when it first opens, shows it, and stays mounted once closed", async () => {
    const { load, Dialog } = countedDialog();
    const { rerender } = render(<Dialog open={false} title="Open invited workspace?" />);
    rerender(<Dialog open title="Open invited workspace?" />);
    expect(await screen.findByText("open: Open invited workspace?")).toBeInTheDocument();
    rerender(<Dialog open={false} title="Open invited workspace?" />);
    expect(screen.getByTestId("dialog")).toHaveTextContent("closed");
    rerender(<Dialog open title="again" />);
    expect(screen.getByTestId("dialog")).toHaveTextContent("open: again");
    expect(load).toHaveBeenCalledTimes(1);
  });

  it("fetches its code once the page has had time to paint, still rendering nothing", async () => {
    vi.useFakeTimers();
    const { load, Dialog } = countedDialog();
    const { container } = render(<Dialog open={false} title="Re-send workspace invitations" />);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(FIRST_PAINT_WAIT_LIMIT_MS + 1000);
    });
    expect(load).toHaveBeenCalledTimes(1);
    expect(container).toBeEmptyDOMElement();
  });
});
