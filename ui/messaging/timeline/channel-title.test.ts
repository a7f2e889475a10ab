import { describe, expect, it } from "vitest";
import { channelTitle, introLine } from "./channel-title";

const channel = { name: "general", is_dm: false, description: null };
const dm = { name: "DM-sam", is_dm: true, dm_other_user_name: null, dm_other_user_email: null, description: null };

describe("channelTitle", () => {
  it.each([
    [channel, "general"],
    [{ ...dm, dm_other_user_name: "Sam Lee", dm_other_user_email: "sam@x.dev" }, "Sam Lee"],
    [{ ...dm, dm_other_user_name: " ", dm_other_user_email: "sam@x.dev" }, "sam@x.dev"],
    [dm, "sam"],
    [{ ...dm, name: "team-chat" }, "team-chat"],
  ])("titles %j as %s", (record, title) => {
    expect(channelTitle(record)).toBe(title);
  });
});

describe("introLine", () => {
  it.each([
    [channel, "This is the very beginning of the #general channel."],
    [{ ...channel, description: "Company news" }, "This is the very beginning of the #general channel. Company news"],
    [{ ...dm, dm_other_user_name: "Sam Lee" }, "This is the very beginning of your direct messages with Sam Lee."],
  ])("reads %j", (record, line) => {
    expect(introLine(record)).toBe(line);
  });
});
