/** The home view: registers it with the workspace shell. */
import { shellViews } from "../app/shell-views";
import { HomeView } from "./home-view";

shellViews.home = HomeView;
