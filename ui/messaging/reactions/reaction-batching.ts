/**
 * Reaction events reach the open timeline once per frame: each event carries
 * a message's whole list, so within a frame only the newest per message
 * counts, and a burst of them costs one drawing instead of one per event.
 * Any other event first applies what is waiting, so the order of changes to
 * the timeline is kept.
 */
import type { TimelineEvent, TimelineEventSink } from "../../shared/wire";

type Schedule = (run: () => void) => void;

/** The next frame, or a tenth of a second when no frame comes (a hidden window). */
const nextFrame: Schedule = (run) => {
  let done = false;
  const once = () => {
    if (done) return;
    done = true;
    run();
  };
  if (typeof requestAnimationFrame === "function") requestAnimationFrame(once);
  setTimeout(once, 100);
};

export function batchReactionEvents(sink: TimelineEventSink, schedule: Schedule = nextFrame): TimelineEventSink {
  let pending = new Map<string, TimelineEvent>();
  let scheduled = false;
  const flush = () => {
    scheduled = false;
    const batch = pending;
    pending = new Map();
    for (const event of batch.values()) sink.apply(event);
  };
  return {
    apply(event) {
      if (event.type === "reaction-toggled") {
        const key = `${event.channelId} ${event.messageId}`;
        pending.delete(key);
        pending.set(key, event);
        if (!scheduled) {
          scheduled = true;
          schedule(() => {
            if (scheduled) flush();
          });
        }
        return;
      }
      if (pending.size > 0) flush();
      sink.apply(event);
    },
  };
}
