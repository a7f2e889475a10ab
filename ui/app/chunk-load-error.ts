/**
 * Recognises the failure of loading a piece of the interface's code (a lazily
 * loaded chunk), as opposed to an error thrown by the code itself. Each engine
 * words it differently; an update that replaced the build's files while the
 * window was open is the usual cause, and a reload is the cure.
 */
const chunkLoadFailures = [
  /Failed to fetch dynamically imported module/i, // Chromium
  /error loading dynamically imported module/i, // Firefox
  /Importing a module script failed/i, // WebKit
  /Unable to preload CSS/i, // the build's own preloading of a chunk's stylesheet
];

export function isChunkLoadError(error: unknown): boolean {
  if (!(error instanceof Error)) return false;
  return chunkLoadFailures.some((pattern) => pattern.test(error.message));
}
