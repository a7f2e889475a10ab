/** A row's author from the user lookup cache, loading it on first sight. */
import { useEffect, useSyncExternalStore } from "react";
import { userLookup, type LookedUpUser, type UserLookup } from "./user-lookup";

export function useAuthor(userId: string, token: string | null | undefined, lookup: UserLookup = userLookup): LookedUpUser | undefined {
  const user = useSyncExternalStore(
    lookup.subscribe,
    () => lookup.peek(userId),
    () => lookup.peek(userId),
  );
  useEffect(() => {
    if (userId && !lookup.peek(userId)) void lookup.load(userId, token);
  }, [userId, token, lookup]);
  return user;
}
