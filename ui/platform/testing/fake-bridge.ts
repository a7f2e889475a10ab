/**
 * The host's bridge at the edge of the world, for interface tests: operations
 * answer from a table (an operation missing from it is refused, as the host's
 * permission list does), and callbacks are kept by number as the host keeps them.
 */
import type { InvokeBridge } from "../host";

export type BridgeHandler = (args: Record<string, unknown>) => unknown;

export interface InstalledBridge {
  calls: { operation: string; args: Record<string, unknown> }[];
  callbacks: Map<number, (payload: unknown) => void>;
  /** Sends the progress channel passed as `onEvent` its next frames, in index order, then its end marker. */
  sendFrames(args: Record<string, unknown>, messages: unknown[], end?: boolean): void;
}

export function installBridge(handlers: Record<string, BridgeHandler>): InstalledBridge {
  const callbacks = new Map<number, (payload: unknown) => void>();
  const calls: InstalledBridge["calls"] = [];
  let nextId = 1;
  const bridge: InvokeBridge = {
    invoke: (operation, args = {}) => {
      calls.push({ operation, args });
      const handler = handlers[operation];
      if (!handler) return Promise.reject(`${operation} not allowed`);
      try {
        return Promise.resolve(handler(args));
      } catch (error) {
        return Promise.reject(error);
      }
    },
    transformCallback: (callback) => {
      const id = nextId++;
      callbacks.set(id, callback);
      return id;
    },
    unregisterCallback: (id) => void callbacks.delete(id),
    convertFileSrc: (path) => `orbisk-file://localhost/${encodeURIComponent(path)}`,
  };
  window.__ORBISK_INTERNALS__ = bridge;
  const sendFrames = (args: Record<string, unknown>, messages: unknown[], end = true) => {
    const channel = callbacks.get((args.onEvent as { id: number }).id);
    messages.forEach((message, index) => channel?.({ index, message }));
    if (end) channel?.({ index: messages.length, end: true });
  };
  return { calls, callbacks, sendFrames };
}
