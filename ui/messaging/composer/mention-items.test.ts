import { describe, expect, it } from "vitest";
import { labelInitials, memberItem, mentionSuggestions, slashSuggestions, type SlashCommand } from "./mention-items";

const members = [
  { id: "u1", first_name: "Jane", last_name: "Doe", email: "jane@acme.test" },
  { id: "u2", first_name: "", last_name: "", email: "heather@acme.test" },
  { id: "u3", first_name: "Sam", last_name: "Hertz", email: "sam@acme.test" },
  { id: "u4", first_name: "Bo", last_name: "", email: "bo@chello.test" },
];

describe("mention suggestions", () => {
  it.each([
    ["ch", ["broadcast:channel", "u4"]],
    ["he", ["broadcast:here", "u2", "u3", "u4"]],
    ["", ["broadcast:channel", "broadcast:here", "u1", "u2", "u3", "u4"]],
    ["JANE", ["u1"]],
    ["notify", ["broadcast:channel", "broadcast:here"]],
    ["zzz", []],
  ])("@%s", (query, ids) => {
    expect(mentionSuggestions(query, members).map((item) => item.id)).toEqual(ids);
  });

  it.each([
    [{ id: "u1", first_name: " Jane ", last_name: "Doe ", email: "j@x.test" }, "Jane  Doe"],
    [{ id: "u2", first_name: "", last_name: "", email: "heather@acme.test" }, "heather"],
    [{ id: "u3", email: "no-at-sign" }, "no-at-sign"],
    [{ id: "u4", firstName: "Camel", lastName: "Case", email: "c@x.test" }, "Camel Case"],
  ])("label of %j", (member, label) => {
    expect(memberItem(member).label).toBe(label);
  });

  it.each([
    ["Jane Doe", "JD"],
    ["heather", "H"],
    ["  a  b  c ", "AB"],
  ])("initials of %j", (label, initials) => {
    expect(labelInitials(label)).toBe(initials);
  });
});

describe("slash commands", () => {
  const commands: SlashCommand[] = Array.from({ length: 12 }, (_, i) => ({
    id: `c${i}`,
    title: i === 0 ? "/poll" : `/cmd${i}`,
    description: i === 0 ? "Create a poll" : "Does a thing",
    action: () => undefined,
  }));
  it.each([
    ["poll", ["c0"]],
    ["CREATE", ["c0"]],
    ["", commands.slice(0, 10).map((command) => command.id)],
    ["nothing", []],
  ])("/%s", (query, ids) => {
    expect(slashSuggestions(query, commands).map((command) => command.id)).toEqual(ids);
  });
});
