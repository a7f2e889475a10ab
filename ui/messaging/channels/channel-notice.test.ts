import { beforeEach, describe, expect, it } from "vitest";
import { channelNoticeStore, dismissChannelNotice, expectChannelGone, forgetChannelGone, noticeChannelGone } from "./channel-notice";

type Step =
  | { mark: number }
  | { forget: true }
  | { gone: { open: boolean; at: number } };

// Each case runs its steps for one channel and ends with the notice it expects on screen.
const cases: Array<{ name: string; steps: Step[]; shown: boolean }> = [
  { name: "someone else deletes the open channel", steps: [{ gone: { open: true, at: 0 } }], shown: true },
  { name: "a channel that was not open goes", steps: [{ gone: { open: false, at: 0 } }], shown: false },
  { name: "the echo of the user's own delete", steps: [{ mark: 0 }, { gone: { open: true, at: 100 } }], shown: false },
  {
    name: "the own echo came after the view closed; a later real deletion still shows",
    steps: [{ mark: 0 }, { gone: { open: false, at: 100 } }, { gone: { open: true, at: 5_000 } }],
    shown: true,
  },
  { name: "a mark whose echo never came lapses", steps: [{ mark: 0 }, { gone: { open: true, at: 60_000 } }], shown: true },
  { name: "a failed action takes its mark back", steps: [{ mark: 0 }, { forget: true }, { gone: { open: true, at: 100 } }], shown: true },
];

describe("channel gone notice", () => {
  beforeEach(() => dismissChannelNotice());

  it.each(cases)("$name", ({ steps, shown }) => {
    const channelId = `ch-${Math.random()}`;
    for (const step of steps) {
      if ("mark" in step) expectChannelGone(channelId, step.mark);
      else if ("forget" in step) forgetChannelGone(channelId);
      else {
        dismissChannelNotice();
        noticeChannelGone(channelId, "#launch was deleted.", step.gone.open, step.gone.at);
      }
    }
    expect(channelNoticeStore.getState().text).toBe(shown ? "#launch was deleted." : null);
  });
});
