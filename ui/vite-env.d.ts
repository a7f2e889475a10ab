/// <reference types="vite/client" />
import type { EndpointSettings } from "./service/endpoint-defaults";

declare global {
  /** The five endpoint settings, fixed by the build (see vite.config.ts). */
  const __ORBISK_ENDPOINTS__: EndpointSettings;
}
