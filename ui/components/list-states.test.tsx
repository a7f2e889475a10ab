// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { Bell } from "lucide-react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { EmptyList, openableRow, SkeletonBar, SkeletonList } from "./list-states";

afterEach(cleanup);

function Row({ onOpen }: { onOpen: () => void }) {
  return (
    <div {...openableRow(onOpen)} data-testid="row">
      <a href="https://example.com/doc">a link in the preview</a>
      <input aria-label="inner control" />
    </div>
  );
}

describe("openableRow", () => {
  it.each<[string, number, (row: HTMLElement) => void]>([
    ["a click on the row", 1, (row) => fireEvent.click(row)],
    ["Enter on the row", 1, (row) => fireEvent.keyDown(row, { key: "Enter" })],
    ["Space on the row", 1, (row) => fireEvent.keyDown(row, { key: " " })],
    ["another key on the row", 0, (row) => fireEvent.keyDown(row, { key: "a" })],
    ["a click on a link inside", 0, () => fireEvent.click(screen.getByText("a link in the preview"))],
    ["Enter in a control inside", 0, () => fireEvent.keyDown(screen.getByLabelText("inner control"), { key: "Enter" })],
  ])("%s opens the item %i time(s)", (_name, opened, act) => {
    const onOpen = vi.fn();
    render(<Row onOpen={onOpen} />);
    const row = screen.getByRole("button");
    expect(row.tabIndex).toBe(0);
    act(row);
    expect(onOpen).toHaveBeenCalledTimes(opened);
  });

  it("Enter and Space keep the browser's own action from running too", () => {
    render(<Row onOpen={() => undefined} />);
    const event = new KeyboardEvent("keydown", { key: " ", bubbles: true, cancelable: true });
    screen.getByRole("button").dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
  });
});

describe("list states", () => {
  it("a loading list is busy, named, and has the asked number of rows", () => {
    render(<SkeletonList count={4} label="Loading activity" className="flex" rowClassName="row" row={<SkeletonBar className="h-3 w-1/3" />} />);
    const list = screen.getByRole("list", { name: "Loading activity" });
    expect(list.getAttribute("aria-busy")).toBe("true");
    expect(list.querySelectorAll("li.row > span.animate-pulse")).toHaveLength(4);
  });

  it("an empty list says what is missing and how to get some", () => {
    render(<EmptyList icon={Bell} title="No activity yet" hint="Mentions show up here" />);
    expect(screen.getByText("No activity yet")).toBeTruthy();
    expect(screen.getByText("Mentions show up here")).toBeTruthy();
  });
});
