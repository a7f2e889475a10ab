/**
 * The start splash: index.html paints the product mark on the window's
 * background as soon as the page arrives, before the interface's code has
 * run. It goes when the first screen is in the page, in the same frame, and
 * the moment that screen is painted is marked for the start-up figures.
 */

export const START_SPLASH_ELEMENT_ID = "start-splash";
/** The performance mark of the first screen's first paint. */
export const FIRST_SCREEN_MARK = "orbisk:first-screen-painted";

/** Removes the start splash, when the page still has it. */
export function removeStartSplash(doc: Document = document): void {
  doc.getElementById(START_SPLASH_ELEMENT_ID)?.remove();
}

export interface FrameClock {
  /** Runs `run` just before the next frame is painted. */
  beforeNextFrame: (run: () => void) => void;
  /** Runs `run` in a task of its own, as soon as possible. */
  nextTask: (run: () => void) => void;
  mark: (name: string) => void;
}

function postTask(run: () => void): void {
  const channel = new MessageChannel();
  channel.port1.onmessage = () => {
    channel.port1.close();
    run();
  };
  channel.port2.postMessage(null);
}

export const pageFrameClock: FrameClock = {
  beforeNextFrame: (run) => window.requestAnimationFrame(() => run()),
  nextTask: postTask,
  mark: (name) => performance.mark(name),
};

/**
 * Marks the first screen as painted: called once it is in the page, it marks
 * the first task after the next frame (that frame paints it).
 */
export function markFirstScreenPainted(clock: FrameClock = pageFrameClock): void {
  clock.beforeNextFrame(() => clock.nextTask(() => clock.mark(FIRST_SCREEN_MARK)));
}
