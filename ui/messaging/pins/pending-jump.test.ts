import { describe, expect, it } from "vitest";
import { onJumpRequested, requestMessageJump, takePendingJump } from "./pending-jump";

describe("pending message jump", () => {
  it.each<{ label: string; requests: [string, string][]; takes: string[]; expected: (string | null)[] }>([
    { label: "taken by its channel, once", requests: [["c1", "7"]], takes: ["c1", "c1"], expected: ["7", null] },
    { label: "left alone by another channel", requests: [["c1", "7"]], takes: ["c2", "c1"], expected: [null, "7"] },
    { label: "a newer request replaces an older one", requests: [["c1", "7"], ["c2", "9"]], takes: ["c1", "c2"], expected: [null, "9"] },
  ])("$label", ({ requests, takes, expected }) => {
    for (const [channelId, messageId] of requests) requestMessageJump(channelId, messageId);
    expect(takes.map((channelId) => takePendingJump(channelId))).toEqual(expected);
  });

  it("tells listeners of each request until they unsubscribe", () => {
    const heard: (string | null)[] = [];
    const stop = onJumpRequested(() => heard.push(takePendingJump("c3")));
    requestMessageJump("c3", "1");
    stop();
    requestMessageJump("c3", "2");
    expect(heard).toEqual(["1"]);
    expect(takePendingJump("c3")).toBe("2");
  });
});
