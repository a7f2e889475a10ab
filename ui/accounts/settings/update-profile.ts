/** Saving the user's own names from inside the workspace. */
import type { CurrentUser } from "../../app/workspace-loader/loader";
import { getErrorStatus } from "../../service/errors";
import { saveProfile } from "./settings-api";

export interface UpdateProfileContext {
  token: string | null;
  replaceCurrentUser(user: CurrentUser): void;
  /** The session-invalid handling (a 401 ends the session). */
  sessionInvalid(): void;
  save?: typeof saveProfile;
}

/** Saves the names and replaces the current user record; a 401 ends the session and fails with "Session expired". */
export async function handleUpdateProfile(context: UpdateProfileContext, firstName: string, lastName: string): Promise<void> {
  try {
    const user = await (context.save ?? saveProfile)(context.token, firstName, lastName);
    context.replaceCurrentUser(user);
  } catch (error) {
    if (getErrorStatus(error) === 401) {
      context.sessionInvalid();
      throw new Error("Session expired", { cause: error });
    }
    throw error;
  }
}
