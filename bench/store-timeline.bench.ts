/**
 * The channel store on a channel of 50,000 cached messages: a live append (a
 * socket "message" event), an older-page prepend (50 messages) and a catch-up
 * merge (100 messages), plus the heap the store holds for the timeline.
 */
/*   node_modules/.bin/vitest bench --run --config bench/store-timeline.config.ts */
import { bench, describe } from "vitest";
import type { BootstrapAnswer, MessagePage } from "../ui/messaging/chat-api/client";
import type { WireMessage } from "../ui/messaging/chat-api/wire";
import { createChannelStore, type ChannelStore } from "../ui/messaging/store/channel-store";

const CACHED = 50_000;
const BASE_SEQ = 1_000_000;

const wire = (seq: number): WireMessage => ({
  id: seq,
  user_id: `u${seq % 17}`,
  text: `<p>Message number ${seq} with a little text to look like chat</p>`,
  timestamp: 1_700_000_000_000 + seq * 1_000,
  reactions_agg: seq % 10 === 0 ? [{ emoji: "👍", count: 2, userIds: ["u1", "u2"] }] : [],
  thread_count: 0,
});

let olderSeq = BASE_SEQ;
let newerSeq = BASE_SEQ + CACHED;

const api = {
  fetchChannelBootstrap: async (): Promise<BootstrapAnswer> => ({
    messages: Array.from({ length: CACHED }, (_, i) => wire(BASE_SEQ + i + 1)),
    hasMore: true,
  }),
  fetchOlderChannelMessages: async (): Promise<MessagePage> => {
    const page = Array.from({ length: 50 }, (_, i) => wire(olderSeq - 50 + i));
    olderSeq -= 50;
    return { messages: page, hasMore: true };
  },
  fetchChannelMessagesAfterSeq: async (_t: unknown, _c: string, afterSeq: number): Promise<MessagePage> => {
    if (afterSeq === BASE_SEQ + CACHED) return { messages: [] }; // the bootstrap's own catch-up
    const page = Array.from({ length: 100 }, (_, i) => wire(newerSeq + i + 1));
    newerSeq += 100;
    return { messages: page };
  },
};

async function openLargeChannel(): Promise<ChannelStore> {
  const store = createChannelStore({ api: api as never, cdnBaseUrl: "http://cdn.test" });
  await store.getState().bootstrap("c1", "tok", "u1");
  return store;
}

const gc = (globalThis as { gc?: () => void }).gc;
function heapUsed(): number {
  gc?.();
  gc?.();
  return process.memoryUsage().heapUsed;
}

// Memory first, on a quiet heap: the store holding one channel of 50,000 messages.
const heapBefore = heapUsed();
const measured = await openLargeChannel();
const heapAfter = heapUsed();
const held = measured.getState().messageOrder.length;
console.log(
  `[bench] store heap for ${held} cached messages: ${((heapAfter - heapBefore) / 1024 / 1024).toFixed(1)} MiB ` +
    `(${Math.round((heapAfter - heapBefore) / held)} bytes per message${gc ? "" : "; run with --expose-gc for a settled figure"})`,
);
measured.getState().resetAll();

const store = await openLargeChannel();
const originalWarn = console.warn;
console.warn = () => undefined;

describe(`channel of ${CACHED} cached messages`, () => {
  // For comparison: what a change would cost if every change copied the map.
  bench("comparison: full copy of the message map", () => {
    void new Map(store.getState().messages);
  });

  bench("live append (socket message event)", () => {
    newerSeq += 1;
    store.getState().applyTimelineEvent({ type: "message", channelId: "c1", message: wire(newerSeq) });
  });

  bench("older-page prepend (50 messages)", async () => {
    await store.getState().loadOlderMessages("c1", "tok", olderSeq);
  });

  bench("catch-up merge (100 messages)", async () => {
    await store.getState().catchUpMessages("c1", "tok", newerSeq);
  });
});

process.on("exit", () => {
  console.warn = originalWarn;
  console.log(`[bench] timeline length at the end: ${store.getState().messageOrder.length}`);
});
