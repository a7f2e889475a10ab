/**
 * The workspace URL check: 350 ms after the last edit of a valid name, the
 * service says whether the name's address is free. Only the latest check's
 * answer is applied; an immediate check serves the submit.
 */
import { useCallback, useEffect, useRef, useState } from "react";
import { workspaceNameError } from "../signup/signup-rules";
import { namePreflight } from "./onboarding-api";
import { checkedUrl, parseNamePreflight, uncheckedUrl, URL_CHECK_FAILED, type NamePreflightAnswer, type WorkspaceUrlCheck } from "./onboarding-data";

export const URL_CHECK_DELAY_MS = 350;

export function useWorkspaceUrlCheck(name: string, enabled: boolean) {
  const [state, setState] = useState<WorkspaceUrlCheck>(() => uncheckedUrl(name));
  const sequence = useRef(0);

  const check = useCallback(async (value: string): Promise<NamePreflightAnswer | null> => {
    const current = ++sequence.current;
    setState((s) => ({ ...s, isChecking: true, slug: uncheckedUrl(value).slug }));
    try {
      const answer = parseNamePreflight((await namePreflight(value)).body);
      if (current === sequence.current) setState(checkedUrl(value, answer));
      return answer;
    } catch {
      if (current === sequence.current) {
        setState((s) => ({ ...s, isChecking: false, hasChecked: true, isAvailable: undefined, message: URL_CHECK_FAILED, suggestions: [] }));
      }
      return null;
    }
  }, []);

  useEffect(() => {
    if (!enabled || name.trim() === "" || workspaceNameError(name) !== null) {
      sequence.current += 1; // an answer still on its way is stale now
      // eslint-disable-next-line react-hooks/set-state-in-effect -- the check resets with the name
      setState(uncheckedUrl(name));
      return;
    }
    const timer = setTimeout(() => void check(name), URL_CHECK_DELAY_MS);
    return () => clearTimeout(timer);
  }, [name, enabled, check]);

  /** Checks at once (the submit); none when the check is off or the request failed. */
  const checkNow = useCallback(async () => (enabled ? check(name) : null), [enabled, check, name]);

  return { state, checkNow };
}
