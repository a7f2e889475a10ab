/** The activity feed: registers the activity view with the workspace shell. */
import { shellViews } from "../app/shell-views";
import { ActivityView } from "./activity-view";

shellViews.activity = ActivityView;
