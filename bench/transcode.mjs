#!/usr/bin/env node
/**
 * Transcode time of a 60 s voice message: the real orbisk-service (with the
 * demo seed, on free ports, a temporary data folder) takes a 60 s WAV
 * (48 kHz, 16-bit mono, as the desktop recorder writes), the demo member
 * posts it, and the benchmark polls the channel until the attachment's MP3
 * copy is ready. Prints the upload time, the time from the upload's answer
 * to "ready", and ffmpeg's own time from the service's log.
 * Run: node bench/transcode.mjs [seconds=60] [runs=3]
 */
/* global console, process, performance, fetch, setTimeout, Buffer */
import { spawn } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

const REPO = resolve(import.meta.dirname, "..");
const BINARY = join(REPO, "build/bin/orbisk-service");
const seconds = Number(process.argv[2] ?? 60);
const runs = Number(process.argv[3] ?? 3);

function wav(durationSeconds, rate = 48000) {
  const samples = Math.round(rate * durationSeconds);
  const out = Buffer.alloc(44 + samples * 2);
  out.write("RIFF", 0);
  out.writeUInt32LE(36 + samples * 2, 4);
  out.write("WAVEfmt ", 8);
  out.writeUInt32LE(16, 16);
  out.writeUInt16LE(1, 20);
  out.writeUInt16LE(1, 22);
  out.writeUInt32LE(rate, 24);
  out.writeUInt32LE(rate * 2, 28);
  out.writeUInt16LE(2, 32);
  out.writeUInt16LE(16, 34);
  out.write("data", 36);
  out.writeUInt32LE(samples * 2, 40);
  // A voice-like signal: a gliding tone with a little noise.
  for (let i = 0; i < samples; i += 1) {
    const t = i / rate;
    const v = Math.sin(2 * Math.PI * (180 + 60 * Math.sin(t * 3)) * t) * 9000 + (Math.random() - 0.5) * 1500;
    out.writeInt16LE(Math.round(v), 44 + i * 2);
  }
  return out;
}

async function main() {
  if (!existsSync(BINARY)) throw new Error(`${BINARY} is missing: run make native first`);
  const data = mkdtempSync(join(tmpdir(), "orbisk-bench-transcode-"));
  const portsFile = join(data, "ports.json");
  let log = "";
  const child = spawn(BINARY, ["--port", "auto", "--ui-port", "0", "--ports-file", portsFile, "--data", join(data, "db"), "--seed", "demo"], { stdio: ["ignore", "pipe", "pipe"] });
  child.stdout.on("data", (c) => (log += c));
  child.stderr.on("data", (c) => (log += c));
  try {
    while (!existsSync(portsFile)) await new Promise((r) => setTimeout(r, 50));
    const { port } = JSON.parse(readFileSync(portsFile, "utf8"));
    const base = `http://127.0.0.1:${port}`;
    const call = async (path, token, body) => {
      const response = await fetch(base + path, {
        method: body === undefined ? "GET" : "POST",
        headers: { ...(token ? { Authorization: `Bearer ${token}` } : {}), ...(body === undefined ? {} : { "Content-Type": "application/json" }) },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
      if (!response.ok) throw new Error(`${path}: ${response.status} ${await response.text()}`);
      return response.json();
    };
    const { token } = await call("/auth/login", "", { email: "demo@orbisk.dev", password: process.env.ORBISK_DEMO_PASSWORD ?? "orbisk-demo" });
    const { channels } = await call("/chat/channels", token);
    const general = String(channels.find((c) => c.name === "general").id);
    const bytes = wav(seconds);
    const fileData = bytes.toString("base64");
    console.log(`transcode bench: ${seconds} s WAV, ${(bytes.length / 1048576).toFixed(1)} MB, ${runs} runs`);
    for (let run = 1; run <= runs; run += 1) {
      const started = performance.now();
      const { file } = await call("/upload", token, { targetType: "channel", targetId: general, fileName: `bench-${run}.wav`, contentType: "audio/wav", fileData });
      const answered = performance.now();
      await call(`/chat/channels/${general}/messages`, token, { text: "", attachmentIds: [file.id] });
      let attachment;
      for (;;) {
        const page = await call(`/chat/channels/${general}/bootstrap?limit=5`, token);
        attachment = page.messages.flatMap((m) => m.attachments).find((a) => a.id === file.id);
        if (attachment?.transcodeStatus === "ready" || attachment?.transcodeStatus === "failed") break;
        await new Promise((r) => setTimeout(r, 20));
      }
      const done = performance.now();
      const ffmpegMs = [...log.matchAll(new RegExp(`attachment ${file.id} (?:ready|failed[^\\n]*) after (\\d+) ms`, "g"))].map((m) => m[1])[0];
      const mp3 = attachment.transcodedUrl ? (await (await fetch(attachment.transcodedUrl)).arrayBuffer()).byteLength : 0;
      console.log(
        `run ${run}: ${attachment.transcodeStatus}; upload ${(answered - started).toFixed(0)} ms, upload answer to ready ${(done - answered).toFixed(0)} ms, ffmpeg ${ffmpegMs ?? "?"} ms, MP3 ${(mp3 / 1024).toFixed(0)} KB`,
      );
    }
  } finally {
    child.kill("SIGTERM");
    await new Promise((r) => child.once("exit", r));
    rmSync(data, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
