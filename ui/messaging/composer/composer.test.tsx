// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { Composer } from "./composer";
import { loadDraft, replaceDraft, saveDraft } from "./drafts";

// jsdom lays nothing out; the editor scrolls the cursor into view after each change.
Range.prototype.getClientRects ??= () => ({ length: 0, item: () => null, [Symbol.iterator]: [][Symbol.iterator] }) as unknown as DOMRectList;
Range.prototype.getBoundingClientRect ??= () => new DOMRect();
Element.prototype.getClientRects ??= () => ({ length: 0, item: () => null, [Symbol.iterator]: [][Symbol.iterator] }) as unknown as DOMRectList;

beforeEach(() => localStorage.clear());
afterEach(cleanup);

const sendButton = () => screen.getByRole("button", { name: /^(Send|Sending\.\.\.)$/ });
const editorText = (container: HTMLElement) => container.querySelector('[contenteditable="true"]')?.textContent ?? "";

function submit(container: HTMLElement) {
  fireEvent.submit(container.querySelector("form") as HTMLFormElement);
}

describe("the channel composer", () => {
  it("the send button needs text or a pending file", () => {
    const { rerender } = render(<Composer channelId="c1" placeholder="Message #general" onSend={() => undefined} />);
    expect(sendButton()).toHaveProperty("disabled", true);
    rerender(<Composer channelId="c1" placeholder="Message #general" onSend={() => undefined} hasPendingFiles />);
    expect(sendButton()).toHaveProperty("disabled", false);
  });

  it("a blank submit sends nothing; a pending file alone sends the empty document", () => {
    const onSend = vi.fn();
    const { container, rerender } = render(<Composer channelId="c1" placeholder="Message" onSend={onSend} />);
    submit(container);
    expect(onSend).not.toHaveBeenCalled();
    rerender(<Composer channelId="c1" placeholder="Message" onSend={onSend} hasPendingFiles />);
    submit(container);
    expect(onSend).toHaveBeenCalledWith("<p></p>");
  });

  it("sends the channel's draft, then empties the editor and forgets the draft", () => {
    saveDraft("c1", "<p>kept from before</p>");
    const onSend = vi.fn();
    const { container } = render(<Composer channelId="c1" placeholder="Message" onSend={onSend} />);
    expect(editorText(container)).toBe("kept from before");
    submit(container);
    expect(onSend).toHaveBeenCalledWith('<p class="m-0 leading-normal">kept from before</p>');
    expect(editorText(container)).toBe("");
    expect(loadDraft("c1")).toBe("");
  });

  it("shows a draft replaced from outside when it is for its channel, and ready to send", () => {
    const onSend = vi.fn();
    const { container } = render(<Composer channelId="c1" placeholder="Message" onSend={onSend} />);
    act(() => replaceDraft("c2", "<p>for another channel</p>"));
    expect(editorText(container)).toBe("");
    act(() => replaceDraft("c1", "<p>Show me all my mentions</p>"));
    expect(editorText(container)).toBe("Show me all my mentions");
    expect(sendButton()).toHaveProperty("disabled", false);
    expect(onSend).not.toHaveBeenCalled();
    expect(loadDraft("c2")).toBe("<p>for another channel</p>");
  });

  it("keeps the text when the owner answers false (an upload failed)", () => {
    saveDraft("c1", "<p>with a file</p>");
    const { container } = render(<Composer channelId="c1" placeholder="Message" onSend={() => false} hasPendingFiles />);
    submit(container);
    expect(editorText(container)).toBe("with a file");
    expect(loadDraft("c1")).toBe('<p>with a file</p>');
  });

  it("shows progress while the owner's send is under way and refuses a second submit", async () => {
    saveDraft("c1", "<p>slow</p>");
    let finish: (value: boolean) => void = () => undefined;
    const onSend = vi.fn(() => new Promise<boolean>((resolve) => (finish = resolve)));
    const { container } = render(<Composer channelId="c1" placeholder="Message" onSend={onSend} />);
    await act(async () => submit(container));
    expect(sendButton().getAttribute("aria-label")).toBe("Sending...");
    expect(sendButton()).toHaveProperty("disabled", true);
    await act(async () => submit(container));
    expect(onSend).toHaveBeenCalledTimes(1);
    await act(async () => finish(true));
    expect(sendButton().getAttribute("aria-label")).toBe("Send");
    expect(editorText(container)).toBe("");
  });

  it("switching channels swaps in each channel's own draft without re-creating the editor", () => {
    saveDraft("c2", "<p>second channel text</p>");
    const { container, rerender } = render(<Composer channelId="c1" placeholder="Message #one" onSend={() => undefined} />);
    const editor = container.querySelector('[contenteditable="true"]');
    rerender(<Composer channelId="c2" placeholder="Message #two" onSend={() => undefined} />);
    expect(editorText(container)).toBe("second channel text");
    expect(container.querySelector('[contenteditable="true"]')).toBe(editor);
    expect(editor?.getAttribute("aria-label")).toBe("Message #two");
  });

  it("a disabled composer cannot be typed in or sent", () => {
    saveDraft("c1", "<p>text</p>");
    const onSend = vi.fn();
    const { container } = render(<Composer channelId="c1" placeholder="Message" onSend={onSend} disabled />);
    expect(container.querySelector('[contenteditable="true"]')).toBeNull();
    expect(sendButton()).toHaveProperty("disabled", true);
    submit(container);
    expect(onSend).not.toHaveBeenCalled();
  });
});
