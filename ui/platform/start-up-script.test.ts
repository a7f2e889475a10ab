// @vitest-environment jsdom
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { beforeEach, describe, expect, it } from "vitest";

// The inline start-up script of index.html, run as the page would run it.
const page = readFileSync(resolve(__dirname, "../index.html"), "utf8");
const inline = /<script>([\s\S]*?)<\/script>/.exec(page)?.[1] ?? "";

function runStartUpScript(record: string | null): HTMLElement {
  document.body.innerHTML = '<div id="org-switch-splash"></div><div id="root"></div>';
  localStorage.clear();
  if (record !== null) localStorage.setItem("orgSwitching", record);
  new Function(inline)();
  const splash = document.getElementById("org-switch-splash");
  if (!splash) throw new Error("the splash element is missing");
  return splash;
}

beforeEach(() => localStorage.clear());

describe("index.html", () => {
  it("has the splash element before the root, the keyframes and the module entry", () => {
    expect(inline).toContain("orgSwitching");
    expect(page.indexOf('id="org-switch-splash"')).toBeLessThan(page.indexOf('id="root"'));
    expect(page).toMatch(/@keyframes pulse-opacity\s*{\s*0%,\s*100%\s*{\s*opacity: 0\.6;\s*}\s*50%\s*{\s*opacity: 1;/);
    expect(page).toContain('<link rel="icon" href="/favicon.ico" />');
    expect(page).toContain('<html lang="en">');
  });
});

describe("start-up script", () => {
  it.each([
    ["no record", null],
    ["a corrupt record", "{not json"],
    ["a record that is not an object", "42"],
  ])("does nothing with %s", (_name, record) => {
    const splash = runStartUpScript(record);
    expect(splash.textContent).toBe("");
    expect(splash.style.display).toBe("");
  });

  it.each([
    ['{"isDark":false}', "Switching workspace...", "rgba(0, 0, 0, 0.7)", "rgb(9, 9, 11)"],
    ['{"orgName":"Acme"}', "Switching to Acme...", "rgba(255, 255, 255, 0.8)", "rgb(9, 9, 11)"],
    ['{"orgName":"Acme","isDark":true,"bgColor":"#ffffff"}', "Switching to Acme...", "rgba(255, 255, 255, 0.8)", "rgb(255, 255, 255)"],
    ['{"orgName":"","isDark":false,"bgColor":"#f4f4f5"}', "Switching workspace...", "rgba(0, 0, 0, 0.7)", "rgb(244, 244, 245)"],
  ])("shows %s as %s", (record, text, color, background) => {
    const splash = runStartUpScript(record);
    expect(splash.textContent).toBe(text);
    expect(splash.style.display).toBe("flex");
    expect(splash.style.position).toBe("absolute");
    expect(splash.style.zIndex).toBe("9999");
    expect(splash.style.alignItems).toBe("center");
    expect(splash.style.justifyContent).toBe("center");
    expect(splash.style.background).toBe(background);
    const line = splash.firstElementChild as HTMLElement;
    expect(line.style.color).toBe(color);
    expect(line.style.fontSize).toBe("16px");
    expect(line.style.fontWeight).toBe("500");
    expect(line.style.animation).toContain("pulse-opacity");
    expect(line.style.animation).toContain("1.5s");
  });

  it("inserts the workspace name as text, never as markup", () => {
    const name = '<img src=x onerror="window.__pwned=1">';
    const splash = runStartUpScript(JSON.stringify({ orgName: name }));
    expect(splash.textContent).toBe(`Switching to ${name}...`);
    expect(splash.querySelector("img")).toBeNull();
  });
});
