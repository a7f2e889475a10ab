/**
 * Detection of the desktop host and the shape of the bridge objects it injects
 * into every page before the interface's scripts run.
 */

/** Options of one native call; reserved for headers of binary payloads. */
export interface InvokeOptions {
  headers?: Record<string, string>;
}

/** The internal invoke bridge the desktop host injects. */
export interface InvokeBridge {
  /** Calls a native operation such as "recorder/start"; a refusal rejects, usually with a text. */
  invoke(operation: string, args?: Record<string, unknown>, options?: InvokeOptions): Promise<unknown>;
  /** Registers a callback the host can call by number; `once` removes it after the first call. */
  transformCallback(callback: (payload: unknown) => void, once?: boolean): number;
  /** Removes a callback registered with `transformCallback`. */
  unregisterCallback(id: number): void;
  /** Turns a local file path into a URL of the host's read-only file scheme. */
  convertFileSrc(path: string): string;
}

declare global {
  interface Window {
    /** The host's public bridge object. */
    __ORBISK__?: { invoke: InvokeBridge["invoke"]; convertFileSrc: InvokeBridge["convertFileSrc"] };
    /** The host's internal invoke bridge. */
    __ORBISK_INTERNALS__?: InvokeBridge;
  }
}

/** True when the page runs inside the desktop host (either bridge object is present). */
export function isDesktopHost(): boolean {
  if (typeof window === "undefined") return false;
  return "__ORBISK__" in window || "__ORBISK_INTERNALS__" in window;
}

/** The internal bridge; throws when the page does not run inside the desktop host. */
export function hostBridge(): InvokeBridge {
  const bridge = typeof window === "undefined" ? undefined : window.__ORBISK_INTERNALS__;
  if (!bridge) throw new Error("The desktop host's invoke bridge is not available.");
  return bridge;
}
