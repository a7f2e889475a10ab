/** Calls: registers the call layer with the workspace shell and the call controls with the channel view. */
import { shellViews } from "../app/shell-views";
import { channelCallSlots } from "../messaging/timeline/call-slots";
import { CallLayer } from "./call-layer";
import { CallHeaderButtons, ChannelCallBanner } from "./channel-call-controls";

shellViews.callView = CallLayer;
channelCallSlots.headerButtons = CallHeaderButtons;
channelCallSlots.banner = ChannelCallBanner;
