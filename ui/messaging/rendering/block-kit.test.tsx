// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { BlockKit } from "./block-kit";


afterEach(cleanup);

describe("block kit", () => {
  it("an app card: the header becomes the title bar, the first plain section the title, unknown blocks draw nothing", () => {
    const { container } = render(
      <BlockKit
        currentUserId="u-me"
        blocks={[
          { type: "header", text: { type: "plain_text", text: "GitHub" } },
          { type: "section", text: { type: "mrkdwn", text: "*PR #12* merged" } },
          { type: "mystery", text: "??" },
          null,
          { type: "section", fields: [{ type: "mrkdwn", text: "*Status:*\nGreen" }] },
          { type: "divider" },
          { type: "actions", elements: [{ type: "button", text: { type: "plain_text", text: "Open" }, url: "https://github.example/pr/12", style: "primary" }, { type: "button", text: { type: "plain_text", text: "Sneaky" }, url: "javascript:alert(1)" }] },
          { type: "input", label: { type: "plain_text", text: "Reason" } },
        ]}
      />,
    );
    expect(container.querySelector("[data-card-title]")?.textContent).toContain("GitHub");
    expect([...container.querySelectorAll("[data-block]")].map((el) => el.getAttribute("data-block"))).toEqual(["section", "section", "divider", "actions", "input"]);
    expect(container.querySelector('[data-block="section"] .text-base')?.textContent).toBe("PR #12 merged");
    expect(container.querySelector("dt")?.textContent).toBe("Status");
    expect(screen.getByRole("link", { name: /Open/ }).getAttribute("href")).toBe("https://github.example/pr/12");
    expect(screen.queryByRole("link", { name: /Sneaky/ })).toBeNull();
    expect(container.textContent).toContain("Sneaky");
    expect(container.textContent).toContain("Reason*");
    expect(container.textContent).toContain("[Input field - not yet implemented]");
  });

  it("a poll: bars and results re-rendered, voter chips, Voted on the user's option, and a vote goes through the handler", async () => {
    vi.useFakeTimers();
    const onAction = vi.fn(async () => undefined);
    const voters = Array.from({ length: 7 }, (_, i) => ({ userId: `u${i}`, firstName: `Ann${i}`, lastName: `Lee${i}` }));
    const { container } = render(
      <BlockKit
        currentUserId="u-me"
        onAction={onAction}
        pollData={{ options: [{ id: "a", votes: ["u-me"], voters }, { id: "b", votes: [], voters: [] }] }}
        blocks={[
          { type: "header", text: { type: "plain_text", text: "Lunch?" } },
          { type: "section", block_id: "poll_option_a", text: { type: "mrkdwn", text: "*Pizza*\n▓▓▓░░ 60% (3 votes)" }, accessory: { type: "button", text: { type: "plain_text", text: "Vote" }, action_id: "poll_vote_a", value: "a" } },
          { type: "section", block_id: "poll_option_b", text: { type: "mrkdwn", text: "Salad\n░░░░░ 20% (1 vote)" }, accessory: { type: "button", text: { type: "plain_text", text: "Vote" }, action_id: "poll_vote_b", value: "b" } },
        ]}
      />,
    );
    // With poll data the header is a block, not a card title.
    expect(container.querySelector("[data-card-title]")).toBeNull();
    expect([...container.querySelectorAll("[data-poll-result]")].map((el) => el.textContent)).toEqual(["60% (3 votes)", "20% (1 vote)"]);
    expect(container.querySelectorAll('[data-cell="filled"]')).toHaveLength(3);
    expect(container.querySelectorAll('[data-cell="empty"]')).toHaveLength(7);
    const chips = container.querySelectorAll("[data-voters] span");
    expect(chips).toHaveLength(6);
    expect(chips[5]?.textContent).toBe("+2");
    expect(chips[5]?.getAttribute("title")).toBe("Ann5 Lee5, Ann6 Lee6");
    expect(screen.getByRole("button", { name: /Voted/ })).toBeTruthy();

    const vote = screen.getByRole("button", { name: "Vote" });
    await act(async () => {
      fireEvent.click(vote);
    });
    expect(onAction).toHaveBeenCalledWith("poll_vote_b", "b");
    expect(vote.getAttribute("data-state")).toBe("success");
    act(() => vi.advanceTimersByTime(1500));
    expect(vote.getAttribute("data-state")).toBe("idle");
    vi.useRealTimers();
  });

  it("a failing action returns the button to idle", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const onAction = vi.fn(async () => Promise.reject(new Error("nope")));
    render(<BlockKit currentUserId="u-me" onAction={onAction} blocks={[{ type: "actions", elements: [{ type: "button", text: { type: "plain_text", text: "Approve" }, action_id: "ok", value: "1" }] }]} />);
    const button = screen.getByRole("button", { name: "Approve" });
    await act(async () => {
      fireEvent.click(button);
    });
    expect(button.getAttribute("data-state")).toBe("idle");
    expect(console.error).toHaveBeenCalledWith("Action failed:", expect.any(Error));
  });
});
