import type { EndpointSettings } from "./endpoint-defaults";

/** The endpoint settings this build was made with. */
export const endpoints: Readonly<EndpointSettings> = Object.freeze({ ...__ORBISK_ENDPOINTS__ });

export const { BASE_API_URL, BASE_WS_URL, CHAT_API_URL, CHAT_WS_URL, CDN_BASE_URL } = endpoints;

/** Writes the five settings to the console as one record, as the entry does at start. */
export function printEndpointSettings(log: (record: EndpointSettings) => void = console.log): void {
  log({ ...endpoints });
}

/** The public address of a stored file key on a file host: the base, "/", then the key. */
export function cdnAddress(base: string, key: string): string {
  return `${base.replace(/\/+$/, "")}/${key.replace(/^\/+/, "")}`;
}

/** The public address of a stored file key on this build's file host. */
export function cdnUrl(key: string): string {
  return cdnAddress(CDN_BASE_URL, key);
}
