/**
 * orbisk-service's desktop update feed, read from the releases folder of its
 * data folder, with an archive signed by the real minisign.
 */
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startOrbiskService, type OrbiskService } from "../../support/orbisk-service";

let service: OrbiskService;
let dataDir: string;
let work: string;
const archive = Buffer.from("pretend this is a gzip-compressed tar archive");

function publish(record: unknown) {
  writeFileSync(join(dataDir, "releases", "latest.json"), JSON.stringify(record));
}

beforeAll(async () => {
  work = mkdtempSync(join(tmpdir(), "orbisk-update-feed-"));
  dataDir = join(work, "data");
  const releases = join(dataDir, "releases");
  mkdirSync(releases, { recursive: true });
  execFileSync("minisign", ["-G", "-W", "-p", join(work, "key.pub"), "-s", join(work, "key.sec")], { stdio: "ignore" });
  writeFileSync(join(releases, "orbisk-0.1.87.tar.gz"), archive);
  execFileSync("minisign", ["-S", "-s", join(work, "key.sec"), "-m", join(releases, "orbisk-0.1.87.tar.gz")], { stdio: "ignore" });
  service = await startOrbiskService({ dataDir });
});

afterAll(async () => {
  await service?.stop();
  rmSync(work, { recursive: true, force: true });
});

const feed = (query: string) => fetch(`${service.baseApiUrl}/api/desktop/update?${query}`);

describe("GET /api/desktop/update", () => {
  it("answers 204 while nothing is published", async () => {
    rmSync(join(dataDir, "releases", "latest.json"), { force: true });
    expect((await feed("current_version=0.1.86&target=linux")).status).toBe(204);
  });

  it.each([
    ["an older running version", "0.1.86", 200],
    ["a pre-release of the offered version", "0.1.87-rc.1", 200],
    ["the same version", "0.1.87", 204],
    ["the same version with build metadata", "0.1.87+local", 204],
    ["a newer running version", "0.2.0", 204],
    ["no semantic version", "latest", 400],
  ])("with %s (%s) answers %i", async (_name, current, status) => {
    publish({ version: "0.1.87", notes: "Faster", platforms: { "linux-x86_64": { file: "orbisk-0.1.87.tar.gz" } } });
    expect((await feed(`current_version=${encodeURIComponent(current)}&target=linux`)).status).toBe(status);
  });

  it("names the archive's address on the service and carries its signature file as base64", async () => {
    publish({
      version: "0.1.87",
      notes: "Faster",
      pub_date: "2026-12-01T10:00:00Z",
      platforms: {
        "linux-x86_64": { file: "orbisk-0.1.87.tar.gz" },
        "darwin-x86_64": { url: "https://updates.example/orbisk.app.tar.gz", signature: "c2ln" },
      },
    });
    const response = await feed("current_version=0.1.86&target=linux");
    const record = (await response.json()) as {
      version: string;
      notes: string;
      pub_date: string;
      platforms: Record<string, { url: string; signature: string; file?: string }>;
    };
    const linux = record.platforms["linux-x86_64"];
    if (!linux) throw new Error("no linux-x86_64 entry");
    expect(record).toMatchObject({ version: "0.1.87", notes: "Faster", pub_date: "2026-12-01T10:00:00Z" });
    expect(linux.file).toBeUndefined();
    expect(linux.url).toBe(`${service.baseApiUrl}/api/desktop/releases/orbisk-0.1.87.tar.gz`);
    const signatureFile = readFileSync(join(dataDir, "releases", "orbisk-0.1.87.tar.gz.minisig"), "utf8");
    expect(Buffer.from(linux.signature, "base64").toString("utf8")).toBe(signatureFile);
    expect(record.platforms["darwin-x86_64"]).toEqual({ url: "https://updates.example/orbisk.app.tar.gz", signature: "c2ln" });

    const download = await fetch(linux.url, { headers: { Accept: "application/octet-stream" } });
    expect(download.status).toBe(200);
    expect(Buffer.from(await download.arrayBuffer())).toEqual(archive);
  });

  it("fails loudly when a published archive has no signature file", async () => {
    publish({ version: "0.1.87", platforms: { "linux-x86_64": { file: "unsigned.tar.gz" } } });
    const response = await feed("current_version=0.1.86&target=linux");
    expect(response.status).toBe(500);
    expect(await response.json()).toEqual({ error: "the release file unsigned.tar.gz has no signature" });
  });

  // Each probe names a file that exists: the service's token-signing secret lies one folder up.
  it.each(["latest.json", "..%2Ftoken-secret", "..%252Ftoken-secret", "%2E%2E%2Ftoken-secret", ".hidden", "orbisk-0.1.87.tar.gz.minisig/..%2F..%2Ftoken-secret"])(
    "serves no %s from the releases folder",
    async (name) => {
      publish({ version: "0.1.87", platforms: { "linux-x86_64": { file: "orbisk-0.1.87.tar.gz" } } });
      writeFileSync(join(dataDir, "releases", ".hidden"), "hidden");
      expect(existsSync(join(dataDir, "token-secret"))).toBe(true);
      const response = await fetch(`${service.baseApiUrl}/api/desktop/releases/${name}`);
      expect(response.status).toBe(404);
      expect(await response.text()).not.toContain(readFileSync(join(dataDir, "token-secret"), "utf8").slice(0, 16));
    },
  );
});
