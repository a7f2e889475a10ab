/** The app endpoints of the chat API, one operation each. Failures raise `OrbiskApiError` with the step's fallback text. */
import { OrbiskApiError } from "../service/errors";
import { requestJson, requestOptionalJson } from "../service/request";
import { chatApiUrl } from "../service/url";
import { isRecord } from "../shared/values";
import { PROVIDERS, type ProviderId } from "./providers";
import { readCatalog, readInstallation, readInstallations, readResources, type AppInstallation, type CatalogApp, type ResourceList } from "./records";

export interface InstallStart {
  state: string;
  installUrl: string;
}

function installationOf(answer: unknown, fallback: string): AppInstallation {
  const installation = readInstallation(isRecord(answer) && isRecord(answer.installation) ? answer.installation : answer);
  if (!installation) throw new Error(fallback);
  return installation;
}

function isWebAddress(text: string): boolean {
  try {
    const { protocol } = new URL(text);
    return protocol === "https:" || protocol === "http:";
  } catch {
    return false;
  }
}

export function createAppsApi(url: (...pieces: string[]) => string = chatApiUrl) {
  const piece = (provider: ProviderId) => PROVIDERS[provider].piece;
  const name = (provider: ProviderId) => PROVIDERS[provider].name;
  return {
    async listCatalog(token: string): Promise<CatalogApp[]> {
      return readCatalog(await requestJson<unknown>(url("apps", "catalog"), { token, fallbackError: "Failed to load app catalog" }));
    },
    async listInstallations(token: string): Promise<AppInstallation[]> {
      const answer = await requestJson<unknown>(url("apps", "installations"), { token, fallbackError: "Failed to load app installations" });
      return readInstallations(answer);
    },
    async removeInstallation(token: string, installationId: string): Promise<void> {
      const noText = "\u0000";
      try {
        await requestOptionalJson(url("apps", "installations", installationId), { method: "DELETE", token, fallbackError: noText });
      } catch (error) {
        // An answer without an error text is named by its status.
        if (error instanceof OrbiskApiError && error.message === noText) throw new OrbiskApiError(`HTTP ${error.status}`, error.status, error.payload);
        throw error;
      }
    },
    /**
     * Asks for the provider's consent address. `returnUrl` names where the
     * consent page sends the user back; without it the service returns to
     * the web build the request came from.
     */
    async createInstallUrl(token: string, provider: ProviderId, returnUrl?: string): Promise<InstallStart> {
      const answer = await requestJson<unknown>(url("apps", piece(provider), "install-url"), {
        method: "POST",
        token,
        ...(returnUrl ? { body: { returnUrl } } : {}),
        fallbackError: `Failed to start ${name(provider)} installation`,
      });
      const state = isRecord(answer) && typeof answer.state === "string" ? answer.state : "";
      const installUrl = isRecord(answer) && typeof answer.installUrl === "string" ? answer.installUrl : "";
      // The window goes there: only a web page, never a script or local address.
      if (!state || !isWebAddress(installUrl)) throw new Error(`Failed to start ${name(provider)} installation`);
      return { state, installUrl };
    },
    async completeInstall(token: string, provider: ProviderId, body: Record<string, string>): Promise<AppInstallation> {
      const fallback = `Failed to finish ${name(provider)} installation`;
      const answer = await requestJson<unknown>(url("apps", piece(provider), "complete"), { method: "POST", token, body, fallbackError: fallback });
      return installationOf(answer, fallback);
    },
    async listResources(token: string, provider: ProviderId, installationId: string): Promise<ResourceList> {
      const { listKey, listFallbackError } = PROVIDERS[provider];
      const answer = await requestJson<unknown>(url("apps", piece(provider), "installations", installationId, listKey), {
        token,
        fallbackError: listFallbackError,
      });
      return readResources(provider, isRecord(answer) ? answer[listKey] : undefined);
    },
    async saveSubscriptions(token: string, provider: ProviderId, body: Record<string, unknown>): Promise<AppInstallation> {
      const fallback = `Failed to save ${name(provider)} subscriptions`;
      const answer = await requestJson<unknown>(url("apps", piece(provider), "subscriptions"), { method: "POST", token, body, fallbackError: fallback });
      return installationOf(answer, fallback);
    },
    async deleteSubscription(token: string, provider: ProviderId, subscriptionId: string): Promise<void> {
      await requestOptionalJson(url("apps", piece(provider), "subscriptions", subscriptionId), {
        method: "DELETE",
        token,
        fallbackError: `Failed to remove ${name(provider)} subscription`,
      });
    },
    async deleteRoute(token: string, provider: ProviderId, routeId: string): Promise<void> {
      await requestOptionalJson(url("apps", piece(provider), "routes", routeId), {
        method: "DELETE",
        token,
        fallbackError: `Failed to remove ${name(provider)} route`,
      });
    },
  };
}

export type AppsApi = ReturnType<typeof createAppsApi>;

export const appsApi = createAppsApi();
