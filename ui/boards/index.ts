/** The task boards: registers the tasks view with the workspace shell. */
import { shellViews } from "../app/shell-views";
import { TasksView } from "./tasks-view";

shellViews.tasks = TasksView;
