/**
 * The URL builder: joins a base URL with path pieces, a query and a hash.
 * Every service call builds its address here, so that pieces taken from
 * records (ids, names) can never break out of their path segment: a piece
 * holding a "." or ".." part (also written "%2e%2e", or reached through an
 * encoded slash) is refused, since the URL parser would resolve it to another
 * path.
 */
import { BASE_API_URL, CHAT_API_URL } from "./endpoints";

export interface UrlOptions {
  /** Percent-encode each path part (default true). */
  encode?: boolean;
  /** Keep empty pieces and parts (default false). */
  allowEmpty?: boolean;
  /** Check that the result parses as a URL again (default true). */
  validate?: boolean;
  /** Search parameters; null and undefined values are skipped. */
  query?: Record<string, unknown>;
  hash?: string;
}

/** A path piece as callers pass it; anything else is rejected with a clear message. */
export type UrlPiece = string | null | undefined;

type BuildArgs = [...pieces: UrlPiece[]] | [...pieces: UrlPiece[], options: UrlOptions];

function isOptionsRecord(value: unknown): value is UrlOptions {
  if (value === null || typeof value !== "object") return false;
  if (Array.isArray(value) || value instanceof Date) return false;
  const proto = Object.getPrototypeOf(value) as unknown;
  return proto === Object.prototype || proto === null;
}

function typeName(value: unknown): string {
  if (value === null) return "null";
  if (Array.isArray(value)) return "array";
  return typeof value;
}

function safeDecode(part: string): string {
  try {
    return decodeURIComponent(part);
  } catch {
    return part;
  }
}

/** True for a "." or ".." part, however its dots are written. */
function isDotPart(part: string): boolean {
  const decoded = safeDecode(part);
  return decoded === "." || decoded === "..";
}

function refuseDotParts(raw: string, piece: string): void {
  if (piece.split("/").some(isDotPart)) {
    throw new Error(`Path segment ${JSON.stringify(raw)} must not hold a "." or ".." part`);
  }
}

function normalisePiece(piece: string, encode: boolean, allowEmpty: boolean): string {
  const trimmed = piece.replace(/^\/+|\/+$/g, "");
  if (!encode) return trimmed;
  let parts = trimmed.split("/");
  if (!allowEmpty) parts = parts.filter((part) => part !== "");
  return parts.map((part) => encodeURIComponent(safeDecode(part)).replace(/%2F/gi, "/")).join("/");
}

export function buildUrl(base: string, ...args: BuildArgs): string {
  const last = args[args.length - 1];
  const options: UrlOptions = isOptionsRecord(last) ? last : {};
  const rawPieces: unknown[] = isOptionsRecord(last) ? args.slice(0, -1) : args;
  const { encode = true, allowEmpty = false, validate = true, query, hash } = options;

  if (typeof base !== "string" || base.length === 0) {
    throw new Error("Base URL must be a non-empty string");
  }
  const trimmedBase = base.trim();
  if (trimmedBase.length === 0) throw new Error("Base URL cannot be empty or whitespace");
  let url: URL;
  try {
    url = new URL(trimmedBase);
  } catch {
    throw new Error(`Invalid base URL: ${trimmedBase}`);
  }
  const basePath = url.pathname.replace(/\/+$/, "");

  const pieces: string[] = [];
  for (const raw of rawPieces) {
    if (raw === null || raw === undefined) continue;
    if (typeof raw !== "string") throw new Error(`Path segment must be a string, got ${typeName(raw)}`);
    if (raw === "" && !allowEmpty) continue;
    const trimmed = raw.trim();
    if (trimmed === "" && !allowEmpty) continue;
    const piece = normalisePiece(trimmed, encode, allowEmpty);
    refuseDotParts(raw, piece);
    if (piece === "" && !allowEmpty) continue;
    pieces.push(piece);
  }

  let path = pieces.length > 0 ? `${basePath}/${pieces.join("/")}` : basePath;
  if (!path.startsWith("/")) path = `/${path}`;
  url.pathname = path;

  if (query) {
    for (const [key, value] of Object.entries(query)) {
      if (value === null || value === undefined) continue;
      url.searchParams.append(key, String(value));
    }
  }
  if (hash !== undefined && hash !== "") url.hash = hash.startsWith("#") ? hash : `#${hash}`;

  const result = url.toString();
  if (validate) {
    try {
      new URL(result);
    } catch {
      throw new Error(`Generated invalid URL: ${result}`);
    }
  }
  return result;
}

/** Builds an address on the workspace API. */
export function workspaceApiUrl(...args: BuildArgs): string {
  return buildUrl(BASE_API_URL, ...args);
}

/** Builds an address on the chat API. */
export function chatApiUrl(...args: BuildArgs): string {
  return buildUrl(CHAT_API_URL, ...args);
}
