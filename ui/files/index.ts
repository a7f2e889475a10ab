/** The files browser: registers the files view with the workspace shell. */
import { shellViews } from "../app/shell-views";
import { FilesView } from "./files-view";

shellViews.files = FilesView;
