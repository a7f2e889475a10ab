/**
 * Desktop notifications: through the host's notification service inside the
 * desktop host, through the browser's notifications elsewhere. Nothing is shown
 * while the interface's window has the input focus.
 */
import { isDesktopHost } from "./host";

const LOG_PREFIX = "[os-notifications]";

/** Host permission, asked once per process: undefined until asked, then never asked again. */
let permissionCache: boolean | undefined;
/** Set the first time the browser is asked for permission. */
let browserAsked = false;

function windowHasFocus(): boolean {
  return typeof document !== "undefined" && document.hasFocus();
}

/** Inside the host: whether notifications may be shown, asking the user at most once per process. */
export async function ensureNotificationPermission(): Promise<boolean> {
  if (permissionCache !== undefined) return permissionCache;
  let granted: boolean;
  try {
    const wrapper = await import("./plugins/notification");
    granted = await wrapper.isPermissionGranted();
    if (!granted) granted = (await wrapper.requestPermission()) === "granted";
  } catch (error) {
    console.warn(`${LOG_PREFIX} notification permission unavailable`, error);
    granted = false;
  }
  permissionCache = granted;
  return granted;
}

function browserNotifications(): typeof Notification | undefined {
  return typeof window !== "undefined" && "Notification" in window ? window.Notification : undefined;
}

/** Shows a desktop notification unless the title is empty or the window has the focus. */
export async function sendDesktopNotification(title: string, body?: string): Promise<void> {
  if (!title || windowHasFocus()) return;
  const options: NotificationOptions = body === undefined ? {} : { body };
  if (isDesktopHost()) {
    if (!(await ensureNotificationPermission())) return;
    try {
      const wrapper = await import("./plugins/notification");
      wrapper.sendNotification({ title, ...options });
    } catch (error) {
      console.warn(`${LOG_PREFIX} could not show a notification`, error);
    }
    return;
  }
  const BrowserNotification = browserNotifications();
  if (!BrowserNotification) return;
  try {
    if (BrowserNotification.permission === "granted") {
      new BrowserNotification(title, options);
    } else if (BrowserNotification.permission === "default" && !browserAsked) {
      browserAsked = true;
      if ((await BrowserNotification.requestPermission()) === "granted") {
        new BrowserNotification(title, options);
      }
    }
  } catch (error) {
    console.warn(`${LOG_PREFIX} could not show a notification`, error);
  }
}

/**
 * Asks for permission early (when the workspace connects its real-time
 * connection): the host's permission inside the host, the browser's once otherwise.
 */
export async function askNotificationPermissionEarly(): Promise<void> {
  if (isDesktopHost()) {
    await ensureNotificationPermission();
    return;
  }
  const BrowserNotification = browserNotifications();
  if (!BrowserNotification || BrowserNotification.permission !== "default" || browserAsked) return;
  browserAsked = true;
  try {
    await BrowserNotification.requestPermission();
  } catch (error) {
    console.warn(`${LOG_PREFIX} permission request failed`, error);
  }
}
