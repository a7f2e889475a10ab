/**
 * When the timeline scrolls to its newest message. Three rules, checked after
 * every change of the visible list:
 *
 * 1. the first time the open channel has messages, jump to the bottom;
 * 2. when the last message's id changes (a new message, or an optimistic one
 *    confirmed under its real id), scroll smoothly to the bottom unless an
 *    older page is loading or its scroll restore is pending;
 * 3. when the number of messages changes while nothing is loading and the view
 *    is within 150 px of the bottom, jump to the bottom.
 */

export const NEAR_BOTTOM_PX = 150;

export type ScrollAction = "initial" | "smooth" | "jump" | null;

export interface ScrollInputs {
  initialScrollDone: boolean;
  lastId: string | null;
  lastSeenId: string | null;
  count: number;
  previousCount: number;
  loading: boolean;
  loadingOlder: boolean;
  restorePending: boolean;
  /** Pixels between the bottom of the view and the bottom of the content. */
  distanceFromBottom: number;
}

export function scrollAction(inputs: ScrollInputs): ScrollAction {
  if (!inputs.initialScrollDone) return inputs.count > 0 ? "initial" : null;
  if (inputs.lastId !== null && inputs.lastId !== inputs.lastSeenId) {
    if (!inputs.loadingOlder && !inputs.restorePending) return "smooth";
  }
  if (
    inputs.count !== inputs.previousCount &&
    !inputs.loading &&
    !inputs.loadingOlder &&
    inputs.distanceFromBottom <= NEAR_BOTTOM_PX
  ) {
    return "jump";
  }
  return null;
}
