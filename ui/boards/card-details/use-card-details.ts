/** The card details of one open card: the last copy from the service with the pending changes on top. */
import { useCallback, useEffect, useRef, useState } from "react";
import { useSidebarData } from "../../app/sidebar-data";
import { tasksRequest } from "../../service/request";
import { isRecord } from "../../shared/values";
import { boardStore } from "../board-store-instance";
import { readDetails, shownDetails, type CardDetails, type DetailsChange } from "./details-records";

interface Pending {
  number: number;
  change: DetailsChange;
}

export function useCardDetails(cardId: string) {
  const { token } = useSidebarData();
  const [last, setLast] = useState<CardDetails | null>(null);
  const [pending, setPending] = useState<Pending[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const counter = useRef(0);
  const current = useRef(cardId);
  useEffect(() => {
    current.current = cardId;
  }, [cardId]);

  const request = useCallback(async (path: string, method = "GET", body?: unknown): Promise<CardDetails> => {
    const answer = await tasksRequest<unknown>(token, path, { method, body });
    const details = readDetails(isRecord(answer) ? answer.details : undefined);
    if (!details) throw new Error("The service answered without card details");
    return details;
  }, [token]);

  const load = useCallback(async () => {
    const forCard = cardId;
    try {
      const details = await request(`/task-cards/${encodeURIComponent(forCard)}/details`);
      if (current.current === forCard) {
        setLast(details);
        setError(null);
      }
    } catch (failure) {
      if (current.current === forCard) setError(failure instanceof Error && failure.message ? failure.message : "Failed to load card details");
    } finally {
      if (current.current === forCard) setLoading(false);
    }
  }, [cardId, request]);

  // One hook per open card (the dialog is keyed by the card), so its state starts empty.
  useEffect(() => {
    // load() changes state only after the service answered, never synchronously.
    // eslint-disable-next-line react-hooks/set-state-in-effect
    void load();
    return boardStore.onCardDetailsUpdated((id) => {
      if (id === cardId) void load();
    });
  }, [cardId, load]);

  /** Runs a change with its optimistic part; answers whether the service took it. */
  const change = useCallback(async (optimistic: DetailsChange | null, path: string, method: string, body?: unknown): Promise<boolean> => {
    const number = ++counter.current;
    setError(null);
    if (optimistic) setPending((list) => [...list, { number, change: optimistic }]);
    try {
      const details = await request(path, method, body);
      setLast(details);
      return true;
    } catch (failure) {
      setError(failure instanceof Error && failure.message ? failure.message : "Something went wrong");
      return false;
    } finally {
      setPending((list) => list.filter((p) => p.number !== number));
    }
  }, [request]);

  const nextOptimisticId = (kind: "label" | "checklist" | "checklist-item" | "comment") => `optimistic-${kind}-${Date.now()}-${++counter.current}`;

  return {
    details: last ? shownDetails(last, pending) : null,
    loading,
    error,
    change,
    nextOptimisticId,
  };
}
