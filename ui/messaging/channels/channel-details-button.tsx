/** "Channel details" in the channel header: opens the `ChannelDetailsPanel` of the open channel. */
import { useState } from "react";
import { Info } from "lucide-react";
import { Button } from "../../components/button";
import type { Channel } from "../chat-api/wire";
import { ChannelDetailsPanel } from "./channel-details-panel";

export function ChannelDetailsButton({ channel }: { channel: Channel }) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <Button variant="ghost" size="icon-sm" aria-label="Channel details" title="Channel details" onClick={() => setOpen(true)}>
        <Info />
      </Button>
      {open && <ChannelDetailsPanel open={open} onOpenChange={setOpen} channel={channel} />}
    </>
  );
}
