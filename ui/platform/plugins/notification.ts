/** Page-side wrapper of the host's notification service (loaded lazily). */
import { invoke } from "../invoke";

/**
 * Whether notifications may be shown: the page's permission when it is decided,
 * else the host's answer (null means not decided yet and counts as no).
 */
export async function isPermissionGranted(): Promise<boolean> {
  if (window.Notification.permission !== "default") {
    return window.Notification.permission === "granted";
  }
  return (await invoke<boolean | null>("notifications/is-permission-granted")) === true;
}

/** Asks the host; the host's notification constructor records the answer as the page's permission. */
export function requestPermission(): Promise<NotificationPermission> {
  return window.Notification.requestPermission();
}

/** Shows a notification through the page's (host-replaced) notification constructor. */
export function sendNotification(options: { title: string; body?: string }): void {
  new window.Notification(options.title, options.body === undefined ? {} : { body: options.body });
}
