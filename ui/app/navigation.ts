/** The one navigation shape the screens use; the router turns it into a real navigation. */
import type { RoutePath } from "./guards";

export interface AppDestination {
  to: RoutePath;
  search: Record<string, string | undefined>;
  /** Replace the current history entry instead of pushing a new one. */
  replace?: boolean;
}

export type AppNavigate = (destination: AppDestination) => void;
