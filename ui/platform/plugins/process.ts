/** Page-side wrapper of the host's process service (loaded lazily). */
import { invoke } from "../invoke";

/** Re-executes the application; the promise normally never settles. */
export async function relaunch(): Promise<void> {
  await invoke("process/restart");
}

/** Ends the application with `code`. */
export async function exit(code = 0): Promise<void> {
  await invoke("process/exit", { code });
}
