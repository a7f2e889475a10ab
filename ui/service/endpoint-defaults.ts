/**
 * The five endpoint settings and their local defaults. The build reads them
 * from environment variables of the same names; this module is shared by the
 * build configuration and the interface, so it must stay free of browser APIs.
 */
export interface EndpointSettings {
  BASE_API_URL: string;
  BASE_WS_URL: string;
  CHAT_API_URL: string;
  CHAT_WS_URL: string;
  CDN_BASE_URL: string;
}

export const ENDPOINT_SETTING_NAMES = [
  "BASE_API_URL",
  "BASE_WS_URL",
  "CHAT_API_URL",
  "CHAT_WS_URL",
  "CDN_BASE_URL",
] as const satisfies readonly (keyof EndpointSettings)[];

export const LOCAL_ENDPOINT_DEFAULTS: EndpointSettings = {
  BASE_API_URL: "http://127.0.0.1:8787",
  BASE_WS_URL: "ws://127.0.0.1:8787/ws",
  CHAT_API_URL: "http://127.0.0.1:8787/chat",
  CHAT_WS_URL: "ws://127.0.0.1:8787/chat/ws",
  CDN_BASE_URL: "http://127.0.0.1:8787/cdn",
};

/** Picks each setting from the environment, falling back to the local default when unset or blank. */
export function endpointSettingsFromEnv(env: Record<string, string | undefined>): EndpointSettings {
  const settings = { ...LOCAL_ENDPOINT_DEFAULTS };
  for (const name of ENDPOINT_SETTING_NAMES) {
    const value = env[name]?.trim();
    if (value) settings[name] = value;
  }
  return settings;
}
