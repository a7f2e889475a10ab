import { describe, expect, it } from "vitest";
import type { ProviderId } from "./providers";
import { addressWithout, readProviderReturns, type ReturnStep } from "./provider-return";

type Stored = Partial<Record<ProviderId, string>>;

const cases: [name: string, query: string, fragment: string, stored: Stored, expected: Partial<ReturnStep>[]][] = [
  // Good returns, one per provider.
  ["GitHub with its state", "?installation_id=77&setup_action=install&state=s-gh", "", { github: "s-gh" },
    [{ kind: "complete", provider: "github", body: { state: "s-gh", installationId: "77" } }]],
  ["GitHub update without a state in the address uses the stored one", "?installation_id=77&setup_action=update", "", { github: "s-gh" },
    [{ kind: "complete", provider: "github", body: { state: "s-gh", installationId: "77" } }]],
  ["GitHub with the address's state and nothing stored", "?installation_id=77&state=s-x", "", {},
    [{ kind: "complete", provider: "github", body: { state: "s-x", installationId: "77" } }]],
  ["Google Drive", "?code=c1&scope=drive&state=s-gd&authuser=0&prompt=consent", "", { google_drive: "s-gd" },
    [{ kind: "complete", provider: "google_drive", body: { state: "s-gd", code: "c1" }, removeQuery: ["code", "scope", "state", "authuser", "prompt"] }]],
  ["Google Calendar", "?code=c2&state=s-gc", "", { google_calendar: "s-gc" },
    [{ kind: "complete", provider: "google_calendar", body: { state: "s-gc", code: "c2" } }]],
  ["Vercel", "?code=c3&state=s-v", "", { vercel: "s-v" },
    [{ kind: "complete", provider: "vercel", body: { state: "s-v", code: "c3" }, removeQuery: ["code", "scope", "state"] }]],
  ["Railway", "?code=c4&scope=x&state=s-r", "", { railway: "s-r" },
    [{ kind: "complete", provider: "railway", body: { state: "s-r", code: "c4" } }]],
  ["Trello token in the fragment", "?view=apps&trelloState=s-t", "#token=tok9", { trello: "s-t" },
    [{ kind: "complete", provider: "trello", body: { state: "s-t", token: "tok9" }, removeQuery: ["trelloState"], clearFragment: true }]],
  ["only the provider whose stored state matches finishes", "?code=c5&state=s-v", "", { google_drive: "s-gd", vercel: "s-v" },
    [{ kind: "complete", provider: "vercel", body: { state: "s-v", code: "c5" } }]],

  // Denials.
  ["Trello error is shown unchanged", "?trelloState=s-t", "#error=Token%20request%20rejected", { trello: "s-t" },
    [{ kind: "refused", provider: "trello", message: "Token request rejected", clearFragment: true }]],
  ["Trello error without trelloState", "?view=apps", "#error=denied", {},
    [{ kind: "refused", provider: "trello", message: "denied" }]],
  ["OAuth denial with this window's state", "?error=access_denied&state=s-v", "", { vercel: "s-v" },
    [{ kind: "refused", provider: "vercel", message: "Vercel did not connect: access_denied" }]],
  ["OAuth denial with the provider's own description", "?error=access_denied&error_description=You%20declined&state=s-r", "", { railway: "s-r" },
    [{ kind: "refused", provider: "railway", message: "You declined" }]],

  ["GitHub denial with this window's state", "?error=access_denied&error_description=The+user+has+denied+your+application+access.&state=s-gh", "", { github: "s-gh" },
    [{ kind: "refused", provider: "github", message: "The user has denied your application access.", removeQuery: ["installation_id", "setup_action", "state", "error", "error_description"] }]],

  // Missing or foreign state: nothing happens.
  ["GitHub without any state", "?installation_id=77", "", {}, []],
  ["GitHub whose address state is not this window's", "?installation_id=77&state=other", "", { github: "s-gh" }, []],
  ["GitHub with another setup_action", "?installation_id=77&setup_action=request&state=s-gh", "", { github: "s-gh" }, []],
  ["code with a foreign state", "?code=c1&state=other", "", { google_drive: "s-gd", vercel: "s-v" }, []],
  ["code without a state", "?code=c1", "", { google_calendar: "s-gc" }, []],
  ["code with nothing stored", "?code=c1&state=s-gd", "", {}, []],
  ["OAuth denial with a foreign state", "?error=access_denied&state=other", "", { vercel: "s-v" }, []],
  ["Trello token with a foreign trelloState", "?trelloState=other", "#token=tok9", { trello: "s-t" }, []],
  ["Trello token without trelloState", "", "#token=tok9", { trello: "s-t" }, []],
  ["Trello token with nothing stored", "?trelloState=s-t", "#token=tok9", {}, []],
  ["an ordinary apps address", "?view=apps", "", { github: "s-gh", trello: "s-t" }, []],
];

describe("readProviderReturns", () => {
  it.each(cases)("%s", (_name, query, fragment, stored, expected) => {
    const steps = readProviderReturns(query, fragment, (provider) => stored[provider] ?? null);
    expect(steps).toHaveLength(expected.length);
    expected.forEach((step, index) => expect(steps[index]).toMatchObject(step));
  });
});

describe("addressWithout", () => {
  it.each([
    ["http://x/?view=apps&code=1&scope=a&state=s", ["code", "scope", "state"], false, "http://x/?view=apps"],
    ["http://x/?view=apps&trelloState=s#token=t", ["trelloState"], true, "http://x/?view=apps"],
    ["http://x/?view=apps&installation_id=1#keep", ["installation_id"], false, "http://x/?view=apps#keep"],
  ])("%s", (href, keys, clearFragment, expected) => {
    expect(addressWithout(href, keys, clearFragment)).toBe(expected);
  });
});
