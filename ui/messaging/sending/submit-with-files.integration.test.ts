// @vitest-environment jsdom
/**
 * A composer submit with files against the real service and the real
 * channel store: the uploads go first, a refused file keeps the message
 * unsent with every file's state, and the next submit uploads only what is
 * missing before the message goes out with its attachments.
 */
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { startOrbiskService } from "../../../tests/support/orbisk-service";
import { eventually, twoMemberWorkspace, type TwoMemberWorkspace } from "../../realtime/testing/service-fixture";
import { UploadQueue } from "../attachments/upload-queue";
import { uploadFile } from "../attachments/upload-file";
import { ChatApiClient } from "../chat-api/client";
import { createChannelStore, type ChannelStore } from "../store";
import { createSendingFlows, type SendingFlows } from "./sending-flows";
import { submitWithFiles } from "./submit-with-files";

let ws: TwoMemberWorkspace;
let store: ChannelStore;
let flows: SendingFlows;
/** The names of the files that reached POST /upload, in order. */
const uploaded: string[] = [];
let queue: UploadQueue;

beforeAll(async () => {
  ws = await twoMemberWorkspace(await startOrbiskService({ args: ["--upload-limit", "1"] }));
  const api = new ChatApiClient(ws.service.chatApiUrl);
  store = createChannelStore({ api, cdnBaseUrl: ws.service.cdnBaseUrl });
  await store.getState().bootstrap(ws.generalId, ws.alice.token, ws.alice.userId);
  flows = createSendingFlows({
    api,
    store,
    mutations: { sendMutation: () => undefined },
    token: () => ws.alice.token,
    userId: () => ws.alice.userId,
    isOnline: () => true,
    newId: () => crypto.randomUUID(),
    now: () => Date.now(),
    alert: (text) => {
      throw new Error(`unexpected alert: ${text}`);
    },
    cdnBaseUrl: ws.service.cdnBaseUrl,
  });
  let previews = 0;
  queue = new UploadQueue({
    upload: (file, target, token) =>
      uploadFile(file, target, token, {
        baseUrl: ws.service.baseApiUrl,
        fetch: (url, init) => {
          uploaded.push(String((JSON.parse(String(init?.body)) as { fileName: string }).fileName));
          return fetch(url, init);
        },
        loadHeicConverter: () => Promise.reject(new Error("no HEIC here")),
      }),
    createPreview: () => `blob:preview-${++previews}`,
    releasePreview: () => undefined,
    newId: () => crypto.randomUUID(),
  });
}, 60_000);

afterAll(async () => {
  await ws?.service.stop();
});

const submit = (html: string) => submitWithFiles(queue, { channelId: ws.generalId, isDm: false, userId: ws.alice.userId, html }, { token: () => ws.alice.token, send: (input) => flows.send(input) });
const states = () => queue.snapshot().files.map((f) => [f.name, f.status, f.error ?? null]);
const serviceTexts = async () =>
  (await ws.service.chat<{ messages: { text: string }[] }>(`/channels/${ws.generalId}/messages/paginated?limit=50`, { token: ws.alice.token })).messages.map((m) => m.text);

describe("a message with files", () => {
  it("is not sent while a file is refused, and goes out with the rest once the refused file is removed", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const before = await serviceTexts();
    queue.addFiles([
      new File(["first notes"], "a.txt", { type: "text/plain" }),
      new File([new Uint8Array(1024 * 1024 + 4096)], "b.bin", { type: "application/octet-stream" }),
      new File([new Uint8Array([0x89, 0x50, 0x4e, 0x47])], "c.png", { type: "image/png" }),
    ]);

    await expect(submit("<p>three files</p>")).resolves.toBe(false);
    expect(states()).toEqual([
      ["a.txt", "success", null],
      ["b.bin", "error", "File is too large (limit 1 MB)"],
      ["c.png", "idle", null],
    ]);
    expect(uploaded).toEqual(["a.txt", "b.bin"]);
    expect(console.error).toHaveBeenCalledWith("Failed to upload files:", expect.any(Error));
    expect(await serviceTexts()).toEqual(before);

    const refused = queue.snapshot().files.find((f) => f.name === "b.bin");
    queue.removeFile(refused?.id ?? "");
    await expect(submit("<p>three files</p>")).resolves.toBe(true);
    expect(uploaded).toEqual(["a.txt", "b.bin", "c.png"]);
    expect(queue.snapshot().files).toEqual([]);

    // No optimistic row: the message shows once the service has it, with both files in order.
    await eventually(() => store.getState().messageOrder.some((id) => store.getState().messages.get(id)?.text === "<p>three files</p>"), "the sent message in the store");
    const sent = [...store.getState().messages.values()].find((m) => m.text === "<p>three files</p>");
    expect(sent?.id.startsWith("temp-")).toBe(false);
    expect(sent?.attachments.map((a) => [a.name, a.contentType, a.size])).toEqual([
      ["a.txt", "text/plain", 11],
      ["c.png", "image/png", 4],
    ]);
    const bytes = new Uint8Array(await (await fetch(sent?.attachments[1]?.url ?? "")).arrayBuffer());
    expect([...bytes]).toEqual([0x89, 0x50, 0x4e, 0x47]);
  });

  it("with no text goes out as the empty document", async () => {
    queue.addFiles([new File(["x"], "only.txt", { type: "text/plain" })]);
    await expect(submit("<p></p>")).resolves.toBe(true);
    await eventually(() => [...store.getState().messages.values()].some((m) => m.attachments.some((a) => a.name === "only.txt")), "the file-only message");
    const sent = [...store.getState().messages.values()].find((m) => m.attachments.some((a) => a.name === "only.txt"));
    expect(sent?.text).toBe("<p></p>");
  });
});
