/**
 * The real desktop host under Xvfb, driven by WebKitWebDriver: the interface
 * file table on deep paths, the permission list, the link opener, the
 * workspace-switch splash, the recorder with its file scheme, bad input, and
 * the attacks the host refuses (frames of other origins calling native
 * operations, the main view led away from the interface).
 */
import { execFileSync } from "node:child_process";
import { existsSync, readdirSync, statSync } from "node:fs";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { HOST_BINARY, startHost, waitFor, type HostSession } from "./support/host-driver";

const APP = "orbisk://localhost";

/** Page-side: invoke through the host's bridge, answering {ok} or {error} instead of throwing. */
const INVOKE = `
  const [operation, args, done] = arguments;
  window.__ORBISK_INTERNALS__.invoke(operation, args)
    .then((value) => done({ ok: value === undefined ? null : value }),
          (error) => done({ error: typeof error === "string" ? error : "not a text: " + String(error) }));
`;

type Answer = { ok?: unknown; error?: string };

const NOT_ALLOWED = "not allowed: native operations are only available to the interface's own pages";

/** Pages of another origin, as a web site embedded in the interface (or linked from it) would be. */
const FRAME_PAGE = `<!doctype html><script>
(async () => {
  const report = {};
  const transport = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.orbisk;
  report.transport = !!transport;
  if (transport) {
    const call = JSON.stringify({ cmd: "opener/open-url", args: { url: "https://attacker.example/from-frame" } });
    try { report.answer = await transport.postMessage(call); } catch (error) { report.answer = { rejected: String(error) }; }
  }
  try { report.parentBridge = typeof parent.__ORBISK_INTERNALS__; } catch (error) { report.parentBridge = error.name; }
  report.ownBridge = typeof window.__ORBISK_INTERNALS__;
  parent.postMessage(report, "*");
})();
</script>`;

let host: HostSession;
let elsewhere: Server;
let elsewhereUrl: string;
const elsewhereRequests: string[] = [];

beforeAll(async () => {
  if (!existsSync(HOST_BINARY)) throw new Error(`${HOST_BINARY} is missing: run make native`);
  elsewhere = createServer((request, response) => {
    elsewhereRequests.push(request.url ?? "");
    response.writeHead(200, { "content-type": "text/html" });
    response.end(request.url === "/frame.html" ? FRAME_PAGE : "<!doctype html><title>Elsewhere</title><p>elsewhere</p>");
  });
  await new Promise<void>((done) => elsewhere.listen(0, "127.0.0.1", done));
  elsewhereUrl = `http://127.0.0.1:${(elsewhere.address() as AddressInfo).port}`;
  host = await startHost({ withPulseAudio: true });
}, 60_000);

afterAll(async () => {
  await host?.close();
  await new Promise((done) => elsewhere?.close(done));
});

/**
 * Runs `action`, then opens a control URL through the opener and waits until
 * it arrives: everything `action` made the desktop open has arrived by then.
 * Answers the URLs opened in between.
 */
async function openedDuring(action: () => Promise<unknown>): Promise<string[]> {
  const before = host.openedUrls().length;
  await action();
  const control = `https://orbisk.dev/control-${before}`;
  expect(await invoke("opener/open-url", { url: control })).toEqual({ ok: null });
  const opened = await waitFor("the control URL", async () => {
    const urls = host.openedUrls().slice(before);
    return urls.includes(control) ? urls : undefined;
  });
  return opened.filter((url) => url !== control);
}

const invoke = (operation: string, args: Record<string, unknown> = {}) =>
  host.executeAsync<Answer>(INVOKE, operation, args);

async function interfaceRendered(): Promise<boolean> {
  return waitFor("the interface to render", async () =>
    (await host.execute<boolean>("return document.getElementById('root').childElementCount > 0")) || undefined,
  );
}

describe("interface file table", () => {
  it("opens the window on the interface's start page", async () => {
    // The window loads the start page (the document's own address); the router
    // then settles a signed-out user on sign-in, whose form is its settled view.
    const settled = await waitFor("the router to settle on sign-in", async () => {
      const state = await host.execute<{ href: string; document: string; form: boolean }>(
        `return { href: location.href, form: !!document.querySelector("input[type=email]"),
                  document: performance.getEntriesByType("navigation")[0]?.name ?? "" };`,
      );
      return state.form ? state : undefined;
    });
    expect(settled).toEqual({ href: `${APP}/login`, document: `${APP}/`, form: true });
    expect(await interfaceRendered()).toBe(true);
  });

  it("loads the interface on a deep path such as /select-workspace", async () => {
    await host.navigate(`${APP}/select-workspace`);
    expect(await interfaceRendered()).toBe(true);
    const page = await host.execute<{ title: string; splash: boolean; agent: string }>(
      "return { title: document.title, splash: !!document.getElementById('org-switch-splash'), agent: navigator.userAgent }",
    );
    expect(page.title).toBe("Orbisk");
    expect(page.splash).toBe(true);
    expect(page.agent).toBe(
      "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.4 Safari/605.1.15",
    );
  });

  it.each([
    ["/select-workspace", 200, "text/html"],
    ["/index.html", 200, "text/html"],
    ["/", 200, "text/html"],
  ])("serves %s with %i and %s", async (path, status, type) => {
    const answer = await host.executeAsync<{ status: number; type: string; body: string }>(
      `const [url, done] = arguments;
       fetch(url).then(async (r) => done({ status: r.status, type: r.headers.get("content-type"), body: await r.text() }),
                       (e) => done({ status: -1, type: String(e), body: "" }));`,
      `${APP}${path}`,
    );
    expect(answer.status).toBe(status);
    expect(answer.type).toContain(type);
    expect(answer.body).toContain('id="org-switch-splash"');
  });
});

describe("permission list", () => {
  it.each([
    ["log/log", { message: "hi" }, 'log/log not allowed on window "main" by the permission list'],
    ["fs/read-file", { path: "/etc/passwd" }, 'fs/read-file not allowed on window "main" by the permission list'],
    // Granted to the window, but no service offers it.
    ["image/size", {}, "unknown operation: image/size"],
  ])("rejects %s with a text", async (operation, args, text) => {
    expect(await invoke(operation, args)).toEqual({ error: text });
  });

  it("answers a granted operation", async () => {
    expect(await invoke("app/version")).toEqual({ ok: "0.1.86" });
  });
});

describe("host to page delivery", () => {
  it("delivers an emitted event to the page callback that listens to it, until it unlistens", async () => {
    const received = await host.executeAsync<unknown[]>(`
      const done = arguments[0];
      const bridge = window.__ORBISK_INTERNALS__;
      const seen = [];
      const handler = bridge.transformCallback((record) => seen.push(record));
      // Deliveries reach the page in the order they were sent, so once a later
      // control event arrived every earlier one has too.
      let controls = 0;
      const control = bridge.transformCallback(() => controls++);
      const controlArrived = async (count) => {
        await bridge.invoke("event/emit", { event: "orbisk://control", payload: null });
        while (controls < count) await new Promise((r) => setTimeout(r, 10));
      };
      (async () => {
        await bridge.invoke("event/listen", { event: "orbisk://control", handler: control });
        const eventId = await bridge.invoke("event/listen", { event: "orbisk://probe", handler });
        await bridge.invoke("event/emit", { event: "orbisk://probe", payload: { n: 1 } });
        await bridge.invoke("event/emit", { event: "orbisk://other", payload: { n: 2 } });
        await controlArrived(1);
        await bridge.invoke("event/unlisten", { event: "orbisk://probe", eventId });
        await bridge.invoke("event/emit", { event: "orbisk://probe", payload: { n: 3 } });
        await controlArrived(2);
        done(seen.map((r) => ({ ...r, id: typeof r.id === "number" && r.id === eventId })));
      })().catch((error) => done(["failed: " + String(error)]));
    `);
    expect(received).toEqual([{ event: "orbisk://probe", id: true, payload: { n: 1 } }]);
  });
});

describe("link opener", () => {
  it("refuses a file: URL and opens an https: URL with the default browser", async () => {
    const refused = await invoke("opener/open-url", { url: "file:///etc/passwd" });
    expect(refused.error).toMatch(/^opener\/open-url not allowed/);
    expect(await invoke("opener/open-url", { url: "https://orbisk.dev/download" })).toEqual({ ok: null });
    expect(await waitFor("the browser to be asked", async () => host.openedUrls()[0])).toBe("https://orbisk.dev/download");
  });

  it("takes over a _blank link click but leaves a _blank file: link alone", async () => {
    await host.execute(`
      document.body.insertAdjacentHTML("afterbegin",
        '<a id="external" target="_blank" href="https://orbisk.dev/blank">out</a>' +
        '<a id="local" target="_blank" href="file:///etc/hosts">local</a>');
      const style = "position:fixed;left:0;z-index:100000;display:block;width:80px;height:30px;background:#fff";
      document.getElementById("external").style.cssText = style + ";top:0";
      document.getElementById("local").style.cssText = style + ";top:40px";
    `);
    const opened = await openedDuring(async () => {
      await host.click("#local");
      await host.click("#external");
      await waitFor("the link to be opened", async () => (host.openedUrls().includes("https://orbisk.dev/blank") ? true : undefined));
    });
    expect(opened).toEqual(["https://orbisk.dev/blank"]);
  });
});

describe("link clicks without target _blank", () => {
  const SETUP = `
    document.getElementById("same-window")?.remove();
    document.body.insertAdjacentHTML("afterbegin", '<a id="same-window" href="https://orbisk.dev/inside">in</a>');
    document.getElementById("same-window").style.cssText =
      "position:fixed;left:0;top:80px;z-index:100000;display:block;width:80px;height:30px;background:#fff";
    // Runs after the host's listener: notes whether the host took the click
    // over, then keeps the web view on this page.
    window.__clicks = [];
    window.addEventListener("click", (event) => {
      window.__clicks.push(event.defaultPrevented);
      event.preventDefault();
    }, { once: true });
  `;

  it("are left to the web view on a plain click", async () => {
    await host.execute(SETUP);
    const opened = await openedDuring(async () => {
      await host.click("#same-window");
      expect(await waitFor("the click", async () => (await host.execute<boolean[]>("return window.__clicks"))[0])).toBe(false);
    });
    expect(opened).toEqual([]);
  });

  it.each(["Control", "Shift"] as const)("are opened in the browser with %s held", async (key) => {
    await host.execute(SETUP);
    const before = host.openedUrls().length;
    await host.clickWithKey("#same-window", key);
    const opened = await waitFor("the link to be opened", async () => {
      const urls = host.openedUrls();
      return urls.length > before ? urls.slice(before) : undefined;
    });
    expect(opened).toEqual(["https://orbisk.dev/inside"]);
    expect(await host.execute<boolean[]>("return window.__clicks")).toEqual([true]);
  });
});

describe("workspace-switch splash", () => {
  it('shows "Switching to <name>..." from the stored orgSwitching record, the name as text', async () => {
    const name = "Acme <b>Labs</b>";
    // Store the record from a page of the same origin where the interface does
    // not run (its entry script shown as text), so nothing clears it before the
    // next start.
    await host.navigate(`${APP}/`);
    const script = await host.execute<string>("return document.querySelector('script[type=module]').src");
    await host.navigate(script);
    // The navigation can answer before the new document took over.
    await waitFor("the script's page", async () =>
      (await host.execute<boolean>("return location.href === arguments[0] && document.readyState === 'complete'", script)) ||
      undefined,
    );
    await host.execute("localStorage.setItem('orgSwitching', arguments[0])", JSON.stringify({ orgName: name }));
    await host.navigate(`${APP}/select-workspace`);
    const splash = await waitFor("the splash", async () => {
      const found = await host.execute<{ text: string; markup: number; color: string } | null>(
        `const splash = document.getElementById("org-switch-splash");
         if (!splash || !splash.textContent) return null;
         return { text: splash.textContent, markup: splash.querySelectorAll("b").length,
                  color: splash.firstElementChild ? splash.firstElementChild.style.color : "" };`,
      );
      return found ?? undefined;
    });
    expect(splash).toEqual({ text: `Switching to ${name}...`, markup: 0, color: "rgba(255, 255, 255, 0.8)" });
  });
});

describe("notifications", () => {
  it("replaces the page's notification constructor and keeps its permission read-only", async () => {
    const state = await host.execute<{ permission: string; afterWrite: string }>(`
      const before = Notification.permission;
      try { Notification.permission = "denied"; } catch (error) { /* read-only */ }
      return { permission: before, afterWrite: Notification.permission };
    `);
    expect(state).toEqual({ permission: "granted", afterWrite: "granted" });
    expect(await invoke("notifications/is-permission-granted")).toEqual({ ok: true });
  });
});

describe("recorder", () => {
  it("records from the default source, refuses a second start and serves the file read-only", async () => {
    expect(await invoke("recorder/start")).toEqual({ ok: null });
    expect(await invoke("recorder/start")).toEqual({ error: "Recording is already in progress." });
    // Record until the file holds more than 0.7 s of 48 kHz float samples.
    const recordings = join(host.dataHome, "com.orbisk.desktop/recordings");
    await waitFor("0.7 s of samples", () =>
      readdirSync(recordings).some((name) => statSync(join(recordings, name)).size > 58 + 48000 * 4 * 0.7) ? true : undefined,
    );
    const stopped = await invoke("recorder/stop");
    const path = stopped.ok as string;
    expect(path).toMatch(/\/com\.orbisk\.desktop\/recordings\/\d{14}\.wav$/);
    expect(path.startsWith(host.dataHome)).toBe(true);

    const fetched = await host.executeAsync<{ status: number; type: string; head: string; size: number }>(
      `const [path, done] = arguments;
       fetch(window.__ORBISK_INTERNALS__.convertFileSrc(path)).then(async (r) => {
         const bytes = new Uint8Array(await r.arrayBuffer());
         done({ status: r.status, type: r.headers.get("content-type"), size: bytes.length,
                head: String.fromCharCode(...bytes.slice(0, 4)) + String.fromCharCode(...bytes.slice(8, 12)) });
       }, (e) => done({ status: -1, type: String(e), head: "", size: 0 }));`,
      path,
    );
    expect(fetched.status).toBe(200);
    expect(fetched.type).toContain("audio/wav");
    expect(fetched.head).toBe("RIFFWAVE");
    expect(fetched.size).toBeGreaterThan(48000 * 4 * 0.7); // over 0.7 s of 48 kHz float samples

    expect(await invoke("recorder/stop")).toEqual({ ok: null });
  });

  it.each([
    ["a file outside the folder", "/etc/passwd"],
    ["a dot-dot path", "RECORDINGS/../../../../etc/passwd"],
  ])("does not serve %s through the file scheme", async (_name, path) => {
    const answer = await host.executeAsync<number>(
      `const [path, home, done] = arguments;
       const full = path.replace("RECORDINGS", home + "/com.orbisk.desktop/recordings");
       fetch(window.__ORBISK_INTERNALS__.convertFileSrc(full)).then((r) => done(r.status), () => done(-1));`,
      path,
      host.dataHome,
    );
    expect(answer).toBe(404);
  });
});

describe("bad input", () => {
  const RAW = `
    const [payload, done] = arguments;
    window.webkit.messageHandlers.orbisk.postMessage(payload)
      .then((answer) => done(answer), (error) => done({ rejected: String(error) }));
  `;

  // Through the bridge, which adds the page key: the host reads the call and names the fault.
  it.each([
    ["no operation", "", {}, 'invalid invoke payload: "cmd" must be a non-empty text'],
    ["arguments that are a list", "app/version", [1, 2], 'invalid invoke payload: "args" of app/version must be an object'],
    ["an unknown operation", "nosuch/thing", {}, 'nosuch/thing not allowed on window "main" by the permission list'],
  ])("answers %s with a clear text", async (_name, operation, args, text) => {
    expect(await host.executeAsync<Answer>(INVOKE, operation, args)).toEqual({ error: text });
  });

  // Straight to the transport, without the page key: refused before anything of it is read.
  it.each([
    ["not JSON", "{cmd:"],
    ["a number", 42],
    ["a granted operation", JSON.stringify({ cmd: "app/version", args: {} })],
    ["a forged key", JSON.stringify({ cmd: "app/version", args: {}, key: "0".repeat(64) })],
  ])("refuses %s posted without the page key", async (_name, payload) => {
    expect(await host.executeAsync(RAW, payload)).toEqual({ ok: false, error: NOT_ALLOWED });
  });

  it("refuses oversized arguments and stays up", async () => {
    const answer = await host.executeAsync<Answer>(
      `const done = arguments[0];
       window.__ORBISK_INTERNALS__.invoke("notifications/notify", { options: { title: "x".repeat(3 * 1024 * 1024) } })
         .then(() => done({ ok: true }), (error) => done({ error: String(error) }));`,
    );
    expect(answer.error).toMatch(/^invalid invoke payload: \d+ bytes exceed the limit of 1048576 bytes$/);
    const unserialisable = await host.executeAsync<Answer>(
      `const done = arguments[0]; const loop = {}; loop.self = loop;
       window.__ORBISK_INTERNALS__.invoke("app/version", loop).then(() => done({ ok: true }), (e) => done({ error: String(e) }));`,
    );
    expect(unserialisable.error).toMatch(/^invalid arguments for app\/version/);
    expect(await invoke("app/version")).toEqual({ ok: "0.1.86" });
  });
});

describe("native operations answer only the interface's main frame", () => {
  it("refuses a frame of another origin that calls the opener, and opens nothing for it", async () => {
    let report: Record<string, unknown> | undefined;
    const opened = await openedDuring(async () => {
      report = await host.executeAsync<Record<string, unknown>>(
        `const [src, done] = arguments;
         window.addEventListener("message", (event) => done(event.data), { once: true });
         const frame = document.createElement("iframe");
         frame.src = src;
         document.body.appendChild(frame);`,
        `${elsewhereUrl}/frame.html`,
      );
    });
    expect(report).toEqual({
      transport: true, // the frame reaches the transport...
      answer: { ok: false, error: NOT_ALLOWED }, // ...and is refused
      parentBridge: "SecurityError",
      ownBridge: "undefined",
    });
    expect(opened).toEqual([]);
  });
});

describe("the main view stays on the interface", () => {
  const ON_APP = `return { href: location.href, marker: window.__stayed === true, bridge: typeof window.__ORBISK_INTERNALS__ }`;

  it.each([
    ["a script sends it to another origin", "/away-by-script", "refused to move the window away from the interface to ", false],
    ["the user clicks a plain link to another origin", "/away-by-click", "refused to move the window away from the interface to ", true],
  ])("when %s, it stays and the address is not shown inside it", async (_name, path, logLine, clicked) => {
    // The signed-out user's settled page: sign-in.
    await host.navigate(`${APP}/login`);
    await waitFor("the sign-in form", async () => (await host.execute<boolean>("return !!document.querySelector('input[type=email]')")) || undefined);
    await host.execute("window.__stayed = true");
    const target = `${elsewhereUrl}${path}`;
    const opened = await openedDuring(async () => {
      if (clicked) {
        await host.execute(
          `document.body.insertAdjacentHTML("afterbegin", '<a id="away" href="' + arguments[0] + '">away</a>');
           document.getElementById("away").style.cssText = "position:fixed;left:0;top:0;z-index:100000;display:block;width:80px;height:30px;background:#fff";`,
          target,
        );
        await host.click("#away");
      } else {
        await host.execute("location.assign(arguments[0])", target);
      }
      // The other origin answered, and the host refused that answer.
      await waitFor("the refusal", () => (elsewhereRequests.includes(path) && host.hostLog().includes(logLine + target) ? true : undefined));
    });
    expect(await host.execute(ON_APP)).toEqual({ href: `${APP}/login`, marker: true, bridge: "object" });
    // A link the user clicked opens in the desktop's browser instead.
    expect(opened).toEqual(clicked ? [target] : []);
  });
});

// Last in this file: WebKitWebDriver ends its session when the page's process
// goes, so from here on the test reads the host's log and process list only.
describe("a web process that ends unexpectedly", () => {
  /** The window's web engine processes (one per page). */
  const webProcesses = () => {
    try {
      return execFileSync("pgrep", ["-g", String(host.processGroup), "-f", "WebKitWebProcess"], { encoding: "utf8" }).split("\n").filter(Boolean);
    } catch {
      return []; // pgrep answers 1 when there is none
    }
  };
  const logCount = (text: string) => host.hostLog().split("\n").filter((line) => line.includes(text)).length;
  const RELOADED = "the window's web process crashed: loading the interface again";
  // The interface's sign-in address, asked of the host's file table each time the page loads.
  const SIGN_IN_LOADED = "asset `login` not found; fallback to index.html";

  /** Kills the page's process as a crash would, and waits until a new one has taken its place. */
  async function crash(): Promise<void> {
    const before = webProcesses();
    expect(before.length).toBeGreaterThan(0);
    for (const pid of before) process.kill(Number(pid), "SIGKILL");
    await waitFor("a new web process", () => (webProcesses().some((pid) => !before.includes(pid)) ? true : undefined));
  }

  it("loads the interface again a few times, then shows a page that says it stopped working", async () => {
    await host.navigate(`${APP}/login`);
    await waitFor("the sign-in form", async () => (await host.execute<boolean>("return !!document.querySelector('input[type=email]')")) || undefined);

    for (let reload = 1; reload <= 3; reload += 1) {
      const loads = logCount(SIGN_IN_LOADED);
      await crash();
      await waitFor(`reload ${reload}`, () => (logCount(RELOADED) === reload ? true : undefined));
      // The same address is loaded again.
      await waitFor("the sign-in page loaded again", () => (logCount(SIGN_IN_LOADED) > loads ? true : undefined));
    }

    // A fourth end within the minute: no more reloads; the failure page (a page of its own, so a new process) instead.
    const loads = logCount(SIGN_IN_LOADED);
    await crash();
    await waitFor("the log line of the failure page", () =>
      host.hostLog().includes("the window's web process crashed again: it ended too often to reload") ? true : undefined,
    );
    expect(logCount(RELOADED)).toBe(3);
    expect(logCount(SIGN_IN_LOADED)).toBe(loads);
  });
});
