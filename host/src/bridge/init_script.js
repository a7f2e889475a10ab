// Injected into the interface's main frame before any page script runs: the
// invoke bridge, the page's notification constructor and the link opener.
// The page key below is written in by the host at each launch; it stays in
// this closure and goes with every call, so frames of other origins (which
// can reach the transport but not this closure) are refused.
(() => {
  "use strict";
  if (window.__ORBISK_INTERNALS__) return;

  const pageKey = "__ORBISK_PAGE_KEY__";
  const handlers = window.webkit && window.webkit.messageHandlers;
  const transport = handlers && handlers.orbisk;
  // Taken now, before any page script could replace them.
  const stringify = JSON.stringify;
  const post = transport ? transport.postMessage.bind(transport) : null;
  const callbacks = new Map();
  let nextCallback = 1;

  function transformCallback(callback, once = false) {
    const id = nextCallback++;
    callbacks.set(id, (payload) => {
      if (once) callbacks.delete(id);
      if (typeof callback === "function") callback(payload);
    });
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  // Called by the host with channel frames and event records.
  function runCallback(id, payload) {
    const callback = callbacks.get(id);
    if (callback) callback(payload);
  }

  async function invoke(cmd, args = {}, options = undefined) {
    if (!post) throw "the desktop host's invoke transport is missing";
    let payload;
    try {
      payload = stringify({ cmd, args, options, key: pageKey });
    } catch (error) {
      throw `invalid arguments for ${String(cmd)}: ${error && error.message}`;
    }
    const answer = await post(payload);
    if (answer && answer.ok === true) return answer.value;
    throw answer && typeof answer.error === "string" ? answer.error : "invalid answer from the host";
  }

  function convertFileSrc(path) {
    return "orbisk-file://localhost/" + encodeURIComponent(path);
  }

  const internals = Object.freeze({
    invoke,
    transformCallback,
    unregisterCallback,
    runCallback,
    convertFileSrc,
    metadata: Object.freeze({ currentWindow: Object.freeze({ label: "main" }) }),
  });
  Object.defineProperty(window, "__ORBISK_INTERNALS__", { value: internals });
  Object.defineProperty(window, "__ORBISK__", {
    value: Object.freeze({ invoke, convertFileSrc, transformCallback }),
  });

  // The page's notification constructor goes to the host's notification service.
  let permission = "default";
  function recordPermission(answer) {
    permission = answer === "prompt" || answer === "prompt-with-rationale" ? "default" : answer;
    return permission;
  }
  function Notification(title, options = {}) {
    const record = Object.assign({}, options, { title: String(title) });
    invoke("notifications/notify", { options: record }).catch((error) => {
      console.warn("[os-notifications] the host could not show a notification", error);
    });
  }
  Notification.requestPermission = async () =>
    recordPermission(await invoke("notifications/request-permission"));
  Object.defineProperty(Notification, "permission", { enumerable: true, get: () => permission });
  Object.defineProperty(window, "Notification", {
    value: Notification,
    writable: true,
    configurable: true,
  });
  invoke("notifications/is-permission-granted")
    .then((granted) => {
      if (permission === "default") {
        permission = granted === true ? "granted" : granted === false ? "denied" : "default";
      }
    })
    .catch(() => {});

  // Links meant for a new window, or clicked with control or shift, open in
  // the desktop's browser instead of the web view.
  const externalSchemes = ["http:", "https:", "mailto:", "tel:"];
  function linkAddress(element) {
    if (!element || typeof element.nodeName !== "string") return null;
    if (element.nodeName.toUpperCase() !== "A") return null;
    const href = element.href;
    if (typeof href === "string") return href || null;
    if (href && typeof href.baseVal === "string") return href.baseVal || null;
    return null;
  }
  window.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event.composedPath().find((element) => linkAddress(element) !== null);
    if (!link) return;
    const target = typeof link.target === "string" ? link.target : link.target && link.target.baseVal;
    if (target !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try {
      url = new URL(linkAddress(link), document.baseURI);
    } catch {
      return;
    }
    if (!externalSchemes.includes(url.protocol)) return;
    event.preventDefault();
    invoke("opener/open-url", { url: url.href }).catch((error) => {
      console.error("[opener] could not open the link", error);
    });
  });
})();
