/**
 * One file upload: HEIC photos become JPEG first, then the bytes go as
 * standard Base64 in a JSON body to POST /upload on the workspace API, and the
 * answer's `file` becomes an `Attachment`.
 */
import { BASE_API_URL } from "../../service/endpoints";
import { isRecord } from "../../shared/values";
import type { Attachment } from "../store";
import { normaliseAttachment } from "../store/normalize";
import { convertHeic, isHeic, type HeicConverter } from "./heic";
import type { UploadTarget } from "./upload-queue";

export interface UploadDeps {
  fetch: typeof fetch;
  baseUrl: string;
  /** Loads the HEIC converter (on first use only). */
  loadHeicConverter(): Promise<HeicConverter>;
}

let converter: Promise<HeicConverter> | null = null;

/** heic2any, loaded the first time a HEIC photo is picked. */
export function loadHeic2any(): Promise<HeicConverter> {
  converter ??= import("heic2any").then(({ default: heic2any }) => async (blob: Blob) => {
    const out = await heic2any({ blob, toType: "image/jpeg", quality: 0.9 });
    return Array.isArray(out) ? (out[0] ?? null) : out;
  });
  return converter;
}

export const defaultUploadDeps: UploadDeps = { fetch: (...args) => fetch(...args), baseUrl: BASE_API_URL, loadHeicConverter: loadHeic2any };

/** Standard Base64 of the whole file, without the data-URL prefix the reader adds. */
export function fileToBase64(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => {
      const url = String(reader.result);
      resolve(url.slice(url.indexOf(",") + 1));
    };
    reader.onerror = () => reject(reader.error ?? new Error("Could not read the file"));
    reader.readAsDataURL(file);
  });
}

async function errorText(response: Response): Promise<string> {
  let body: unknown;
  try {
    body = await response.json();
  } catch {
    return "Failed to upload file";
  }
  return isRecord(body) && typeof body.error === "string" && body.error !== "" ? body.error : `Upload failed with status ${response.status}`;
}

export async function uploadFile(picked: File, target: UploadTarget, token: string, deps: UploadDeps = defaultUploadDeps): Promise<Attachment> {
  const file = isHeic(picked) ? await convertHeic(picked, await deps.loadHeicConverter()) : picked;
  const body = JSON.stringify({ targetType: target.type, targetId: target.targetId, fileName: file.name, contentType: file.type, fileData: await fileToBase64(file) });
  const response = await deps.fetch(`${deps.baseUrl.replace(/\/+$/, "")}/upload`, {
    method: "POST",
    headers: { Authorization: `Bearer ${token}`, "Content-Type": "application/json" },
    body,
  });
  if (!response.ok) throw new Error(await errorText(response));
  const answer: unknown = await response.json().catch(() => null);
  if (!isRecord(answer) || !isRecord(answer.file)) throw new Error("Failed to upload file");
  const file_ = answer.file;
  return normaliseAttachment({ ...file_, uploadedAt: file_.createdAt });
}
