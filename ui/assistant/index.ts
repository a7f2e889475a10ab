/** The assistant channel's view: registers it with the workspace shell. */
import { shellViews } from "../app/shell-views";
import { AssistantChatArea } from "./assistant-view";

shellViews.assistant = AssistantChatArea;
