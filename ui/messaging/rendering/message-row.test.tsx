// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { foldCallEvents } from "./call-events";
import { MessageRow, type MessageRowProps } from "./message-row";
import { at, wireMessage } from "./testing/messages";

const base: Omit<MessageRowProps, "message"> = { showHeader: true, currentUserId: "u-me", channelId: "c1", token: null };

function row(fields: Record<string, unknown>, props: Partial<MessageRowProps> = {}) {
  const message = { ...wireMessage({ timestamp: at("2026-03-05T10:00:00"), ...fields }), ...(props.message ?? {}) };
  return render(<MessageRow {...base} {...props} message={message} />);
}


afterEach(cleanup);

describe("the message row", () => {
  it("a deleted message shows only the placeholder", () => {
    const { container } = row({ id: 1, text: "<p>secret</p>", deleted: true });
    expect(container.textContent).toBe("[Message deleted]");
  });

  it.each([
    ["edited", { edited: true }, {}, ["(edited)"], ["(failed to send)"]],
    ["failed", {}, { message: { _failed: true, _error: "Network down" } }, ["(failed to send)", "Retry"], ["(edited)"]],
    ["optimistic and edited", { edited: true }, { message: { _optimistic: true } }, [], ["(edited)", "(failed to send)"]],
  ] as [string, Record<string, unknown>, Partial<MessageRowProps>, string[], string[]][])("marks of a %s message", (_case, fields, props, shown, hidden) => {
    const onRetry = vi.fn();
    const { container } = row({ id: 2, ...fields }, { ...props, onRetry, message: { ...wireMessage({ id: 2, timestamp: 1, ...fields }), ...(props.message ?? {}) } });
    for (const text of shown) expect(container.textContent).toContain(text);
    for (const text of hidden) expect(container.textContent).not.toContain(text);
  });

  it("Retry calls back with the message id and the error is the mark's tooltip", () => {
    const onRetry = vi.fn();
    const message = { ...wireMessage({ id: "temp-1", timestamp: 1 }), _failed: true, _error: "Network down" };
    render(<MessageRow {...base} message={message} onRetry={onRetry} />);
    expect(screen.getByText("(failed to send)").getAttribute("title")).toBe("Network down");
    fireEvent.click(screen.getByRole("button", { name: "Retry" }));
    expect(onRetry).toHaveBeenCalledWith("temp-1");
  });

  it("a failed row without a header still offers Retry", () => {
    const onRetry = vi.fn();
    const message = { ...wireMessage({ id: "temp-2", timestamp: 1 }), _failed: true, _error: "x" };
    render(<MessageRow {...base} showHeader={false} message={message} onRetry={onRetry} />);
    fireEvent.click(screen.getByRole("button", { name: "Retry" }));
    expect(onRetry).toHaveBeenCalledWith("temp-2");
  });

  it("the author's name opens the profile; the signed-in user reads as You", () => {
    const onOpenProfile = vi.fn();
    row({ id: 3, user_id: "u-other-123456" }, { onOpenProfile });
    fireEvent.click(screen.getByText("u-other-"));
    expect(onOpenProfile).toHaveBeenCalledWith("u-other-123456");
    row({ id: 4, user_id: "u-me" });
    expect(screen.getByText("You")).toBeTruthy();
  });

  it("an app message shows the app's name and tag and never opens a profile", () => {
    const onOpenProfile = vi.fn();
    const { container } = row({ id: 5, user_id: "bot", is_bot: true, bot_name: "GitHub" }, { onOpenProfile });
    expect(container.querySelector("[data-author]")?.textContent).toBe("GitHub");
    expect(container.textContent).toContain("App");
    fireEvent.click(container.querySelector("[data-author]") as Element);
    expect(onOpenProfile).not.toHaveBeenCalled();
  });

  it("blocks replace the text", () => {
    const { container } = row({ id: 6, text: "<p>fallback text</p>", blocks: [{ type: "section", text: { type: "plain_text", text: "from blocks" } }] });
    expect(container.textContent).toContain("from blocks");
    expect(container.textContent).not.toContain("fallback text");
  });

  it("reactions show counts with a tooltip and toggle on click", () => {
    const onToggleReaction = vi.fn();
    row(
      { id: 7, reactions_agg: [{ emoji: "👍", count: 2, userIds: ["u-me", "u-2"] }, { emoji: "🎉", count: 1, userIds: ["u-2"] }] },
      { onToggleReaction },
    );
    expect(screen.getByTitle("2 people reacted").getAttribute("aria-pressed")).toBe("true");
    expect(screen.getByTitle("1 person reacted").getAttribute("aria-pressed")).toBe("false");
    fireEvent.click(screen.getByTitle("1 person reacted"));
    expect(onToggleReaction).toHaveBeenCalledWith("7", "🎉");
  });

  it.each([
    [1, "1 reply"],
    [3, "3 replies"],
  ])("a thread of %d shows %s and opens it", (count, label) => {
    const onOpenThread = vi.fn();
    const { container } = row({ id: 8, text: "<p>parent</p>", thread_count: count, thread_participant_ids: ["u1", "u2", "u3", "u4"] }, { onOpenThread });
    expect(container.textContent).toContain(label);
    expect(container.querySelectorAll("[data-thread-summary] .rounded-full")).toHaveLength(3);
    fireEvent.click(screen.getByText("View thread"));
    expect(onOpenThread).toHaveBeenCalledWith("8", "<p>parent</p>");
  });

  it.each([[Number.NaN], [Number.POSITIVE_INFINITY], [9e15]])("a record with the time %d still draws", (timestamp) => {
    const message = { ...wireMessage({ id: 12, text: "<p>odd time</p>", timestamp: 0 }), timestamp };
    const { container } = render(<MessageRow {...base} message={message} />);
    expect(container.textContent).toContain("odd time");
  });

  it("a folded call shows one row with its marks and duration", () => {
    const start = wireMessage({ id: 10, text: "<p>Started a video call</p>", timestamp: at("2026-03-05T10:00:00") });
    const end = wireMessage({ id: 11, text: "<p>Call ended · 1m 5s</p>", timestamp: at("2026-03-05T10:01:05") });
    const [folded] = foldCallEvents([start, end]);
    const { container } = render(
      <MessageRow {...base} message={start} callEvent={folded?.callEvent} callEnded={folded?.callEnded} callDurationLabel={folded?.callDurationLabel} />,
    );
    const callRow = container.querySelector("#message-10[data-call-row]");
    expect(callRow?.textContent).toMatch(/^Video callStartedEnded1m 5s/);
  });
});
