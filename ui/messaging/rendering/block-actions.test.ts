import { describe, expect, it, vi } from "vitest";
import { runBlockAction } from "./block-actions";

describe("block button actions", () => {
  it("posts the vote and applies copies of the answer's blocks and poll data", async () => {
    const blocks = [{ type: "section", block_id: "poll_option_a" }];
    const pollData = { options: [{ id: "a", votes: ["me"], voters: [] }] };
    const vote = vi.fn(async () => ({ blocks, pollData }));
    const updateMessage = vi.fn();
    await runBlockAction("42", "tok", "poll_vote_a", "a", { vote, updateMessage });
    expect(vote).toHaveBeenCalledWith("tok", { messageId: "42", actionId: "poll_vote_a", value: "a" });
    expect(updateMessage).toHaveBeenCalledWith("42", { blocks, pollData });
    const patch = updateMessage.mock.calls[0]?.[1] as { blocks: unknown; pollData: unknown };
    expect(patch.blocks).not.toBe(blocks);
    expect(patch.pollData).not.toBe(pollData);
  });

  it("reads blocks sent as JSON text", async () => {
    const updateMessage = vi.fn();
    await runBlockAction("42", "tok", "a", "b", { vote: async () => ({ blocks: '[{"type":"divider"}]' }), updateMessage });
    expect(updateMessage).toHaveBeenCalledWith("42", { blocks: [{ type: "divider" }] });
  });

  it("an answer without blocks or poll data changes nothing", async () => {
    const updateMessage = vi.fn();
    await runBlockAction("42", "tok", "a", "b", { vote: async () => undefined, updateMessage });
    expect(updateMessage).not.toHaveBeenCalled();
  });

  it.each([
    ["no token", null, async () => ({}), "Your session expired. Please sign in again."],
    ["a failed vote", "tok", async () => Promise.reject(new Error("Failed to vote in poll")), "Failed to vote in poll"],
  ])("%s is logged and raised so the button returns to idle", async (_case, token, vote, message) => {
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const updateMessage = vi.fn();
    await expect(runBlockAction("42", token, "a", "b", { vote, updateMessage })).rejects.toThrow(message);
    expect(error).toHaveBeenCalledWith("Failed to handle block action:", expect.any(Error));
    expect(updateMessage).not.toHaveBeenCalled();
  });
});
