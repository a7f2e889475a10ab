// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import type { ReactElement } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { PostEditor } from "../../posts/post-editor";
import { Composer } from "./composer";

// jsdom lays nothing out; the editor scrolls the cursor into view after each change.
Range.prototype.getClientRects ??= () => ({ length: 0, item: () => null, [Symbol.iterator]: [][Symbol.iterator] }) as unknown as DOMRectList;
Range.prototype.getBoundingClientRect ??= () => new DOMRect();
Element.prototype.getClientRects ??= () => ({ length: 0, item: () => null, [Symbol.iterator]: [][Symbol.iterator] }) as unknown as DOMRectList;

afterEach(cleanup);

const toolbar = () => screen.getByRole("toolbar", { name: "Formatting" });
const titles = () => within(toolbar()).getAllByRole("button").map((button) => button.getAttribute("title"));
const pressed = (name: string) => within(toolbar()).getByRole("button", { name }).getAttribute("aria-pressed");

describe("the formatting toolbar", () => {
  it.each<[string, ReactElement, string[], string]>([
    [
      "the message composer",
      <Composer key="composer" channelId="c1" placeholder="Message" onSend={() => undefined} />,
      ["Bold (Cmd+B)", "Italic (Cmd+I)", "Strikethrough", "Add Link (Cmd+K)", "Bullet List", "Numbered List", "Code", "Code Block"],
      "Bold (Cmd+B)",
    ],
    [
      "the post editor",
      <PostEditor key="post" content="" editable />,
      ["Bold", "Italic", "Heading 1", "Heading 2", "Bullet List", "Numbered List", "Code Block"],
      "Heading 1",
    ],
  ])("%s shows its own buttons in order, each marked while its format is active", (_name, element, expected, toggled) => {
    render(element);
    expect(titles()).toEqual(expected);
    expect(within(toolbar()).getAllByRole("button").every((button) => button.getAttribute("aria-pressed") === "false")).toBe(true);
    act(() => {
      fireEvent.click(within(toolbar()).getByRole("button", { name: toggled }));
    });
    expect(pressed(toggled)).toBe("true");
    expect(pressed(expected[1] as string)).toBe("false");
  });

  it("a read-only post has no toolbar", () => {
    render(<PostEditor content="<p>Hello</p>" />);
    expect(screen.queryByRole("toolbar")).toBeNull();
  });
});
