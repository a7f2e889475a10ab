/** Fetches a person's profile afresh (never from the author lookup cache). */
import { BASE_API_URL } from "../../service/endpoints";
import { buildUrl } from "../../service/url";
import { readProfile, type UserProfile } from "./profile-model";
import { errorMessage } from "../../shared/error-message";

export class ProfileLoadError extends Error {
  constructor(
    message: string,
    readonly status?: number,
  ) {
    super(message);
    this.name = "ProfileLoadError";
  }
}

/** The profile of `userId`; a non-OK answer fails with "Failed to fetch user info". */
export async function fetchProfile(
  token: string,
  userId: string,
  options: { baseUrl?: string; signal?: AbortSignal } = {},
): Promise<UserProfile> {
  let response: Response;
  try {
    response = await fetch(buildUrl(options.baseUrl ?? BASE_API_URL, "users", userId), {
      headers: { Authorization: `Bearer ${token}` },
      signal: options.signal,
    });
  } catch (error) {
    if (error instanceof Error && error.name === "AbortError") throw error;
    throw new ProfileLoadError(errorMessage(error, "Failed to load user info"));
  }
  if (!response.ok) throw new ProfileLoadError("Failed to fetch user info", response.status);
  const profile = readProfile(await response.json().catch(() => null));
  if (!profile) throw new ProfileLoadError("Failed to load user info");
  return profile;
}
