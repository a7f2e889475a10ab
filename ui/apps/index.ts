/** App integrations: registers the Apps view with the workspace shell. */
import { shellViews } from "../app/shell-views";
import { AppsView } from "./apps-view";

shellViews.apps = AppsView;
