/** Page-side wrapper of the host's link opener (loaded lazily). */
import { invoke } from "../invoke";

/** Opens `url` with the desktop's default handler; only http, https, mailto and tel are allowed. */
export async function openUrl(url: string): Promise<void> {
  await invoke("opener/open-url", { url });
}
