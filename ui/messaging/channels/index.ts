/**
 * Channel management: the create dialog (in the shell's dialog slot), the
 * details panel behind the header's "Channel details" button, and the notice
 * shown when the open channel goes away.
 */
import { shellViews } from "../../app/shell-views";
import { CreateChannelDialog } from "./create-channel-dialog";

shellViews.createChannelDialog = CreateChannelDialog;

export { ChannelDetailsButton } from "./channel-details-button";
export { CreateChannelDialog } from "./create-channel-dialog";
