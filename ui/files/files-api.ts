/** The files endpoint of the workspace API: one page of the files shared in the member's channels. */
import { OrbiskApiError } from "../service/errors";
import { workspaceApiUrl } from "../service/url";
import { isRecord } from "../shared/values";
import { readFilesPage, type FilesPage } from "./files-query";

/** A page that takes longer than this is given up (the list shows the failure and can be loaded again). */
export const FILES_TIMEOUT_MS = 20_000;

async function readJsonOrNull(response: Response): Promise<unknown> {
  try {
    return (await response.json()) as unknown;
  } catch {
    return null;
  }
}

function reachFailure(error: unknown): Error {
  if (error instanceof DOMException && (error.name === "TimeoutError" || error.name === "AbortError")) {
    return new Error("the service did not answer in time; try again");
  }
  if (error instanceof TypeError) return new Error("the service could not be reached; check your connection and try again");
  return error instanceof Error ? error : new Error(String(error));
}

/**
 * GET "/files" with the bearer token. A failed answer raises `OrbiskApiError`
 * carrying the service's `error` text, else the status text.
 */
export async function fetchFilesPage(token: string, query: Record<string, string>, page: number, url: (query: Record<string, string>) => string = (q) => workspaceApiUrl("files", { query: q })): Promise<FilesPage> {
  let response: Response;
  let body: unknown;
  try {
    response = await fetch(url(query), { headers: { Authorization: `Bearer ${token}` }, signal: AbortSignal.timeout(FILES_TIMEOUT_MS) });
    body = await readJsonOrNull(response);
  } catch (error) {
    throw reachFailure(error);
  }
  if (!response.ok) {
    const serviceText = isRecord(body) && typeof body.error === "string" && body.error !== "" ? body.error : null;
    throw new OrbiskApiError(serviceText ?? (response.statusText || `HTTP ${response.status}`), response.status, body);
  }
  return readFilesPage(body, page);
}
