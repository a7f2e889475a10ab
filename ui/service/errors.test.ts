import { describe, expect, it } from "vitest";
import { OrbiskApiError, TasksApiError, WorkspaceLoadStatusError, getErrorStatus, sessionExpiredText } from "./errors";

describe("error types", () => {
  it.each([
    [new OrbiskApiError("no", 403, { error: "no" }), 403, "OrbiskApiError"],
    [new WorkspaceLoadStatusError("gone", 410), 410, "WorkspaceLoadStatusError"],
    [new TasksApiError("bad", 400), null, "TasksApiError"],
    [new TypeError("Failed to fetch"), null, "TypeError"],
    ["not an error", null, undefined],
  ])("status of %s is %s", (error, status, name) => {
    expect(getErrorStatus(error)).toBe(status);
    if (name) expect((error as Error).name).toBe(name);
  });

  it("an OrbiskApiError is an Error that callers can test by type", () => {
    const error: unknown = new OrbiskApiError("x", 500, null);
    expect(error).toBeInstanceOf(Error);
    expect(error).toBeInstanceOf(OrbiskApiError);
    expect(error).not.toBeInstanceOf(TasksApiError);
  });
});

describe("sessionExpiredText", () => {
  it.each([
    [401, "Forbidden", "Could not save", "Your session expired. Sign in again and then retry this action."],
    [500, "Server exploded", "Could not save", "Server exploded"],
    [400, "", "Could not save", "Could not save"],
    [null, undefined, "Could not save", "Could not save"],
  ])("status %s, message %j → %j", (status, message, fallback, expected) => {
    expect(sessionExpiredText(status, message, fallback)).toBe(expected);
  });
});
