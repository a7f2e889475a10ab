/**
 * The activity feed's loading rules, free of React: the first page (on
 * opening and on "Refresh") replaces the list, an older page appends what is
 * new, and every page's unread items are marked read on the service without
 * waiting (the list keeps their marks until it loads again). An answer that
 * arrives after a newer first-page load started is dropped.
 */
import { OrbiskApiError } from "../service/errors";
import { errorMessage } from "../shared/error-message";
import { appendOlder, unreadIds, type ActivityItem, type ActivityPage } from "./activity-items";

export interface ActivityFeedState {
  items: ActivityItem[];
  nextCursor: string | null;
  hasMore: boolean;
  loading: boolean;
  loadingMore: boolean;
  error: string | null;
}

export interface ActivityFeedDeps {
  fetchPage(token: string, before?: string | null): Promise<ActivityPage>;
  markRead(token: string, ids: string[]): Promise<void>;
  /** A 401 from either load: the session is over. */
  onUnauthorized?(): void;
}

export const INITIAL_FEED_STATE: ActivityFeedState = { items: [], nextCursor: null, hasMore: false, loading: false, loadingMore: false, error: null };

export class ActivityFeed {
  private state: ActivityFeedState = INITIAL_FEED_STATE;
  private readonly listeners = new Set<() => void>();
  private generation = 0;
  private unauthorized: (() => void) | undefined;

  constructor(private readonly deps: ActivityFeedDeps) {
    this.unauthorized = deps.onUnauthorized;
  }

  /** The session-invalid handling to run on a 401 (the view's current one). */
  setOnUnauthorized(handler: () => void): void {
    this.unauthorized = handler;
  }

  getState = (): ActivityFeedState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private set(changes: Partial<ActivityFeedState>): void {
    this.state = { ...this.state, ...changes };
    for (const listener of this.listeners) listener();
  }

  private markRead(token: string, items: readonly ActivityItem[]): void {
    const ids = unreadIds(items);
    if (ids.length === 0) return;
    this.deps.markRead(token, ids).catch((error: unknown) => {
      console.warn("[ActivityView] Failed to mark activity read:", error);
    });
  }

  private failed(error: unknown): boolean {
    if (error instanceof OrbiskApiError && error.status === 401) {
      this.unauthorized?.();
      return true;
    }
    return false;
  }

  /** The newest page. Without a token the feed is emptied and nothing is asked. */
  async loadFirst(token: string | null): Promise<void> {
    const generation = ++this.generation;
    if (!token) {
      this.set(INITIAL_FEED_STATE);
      return;
    }
    this.set({ loading: true, loadingMore: false, error: null });
    try {
      const page = await this.deps.fetchPage(token);
      if (generation !== this.generation) return;
      this.set({ items: page.items, nextCursor: page.nextCursor, hasMore: page.hasMore, loading: false });
      this.markRead(token, page.items);
    } catch (error) {
      if (generation !== this.generation) return;
      this.set({ items: [], nextCursor: null, hasMore: false, loading: false, error: errorMessage(error, "Failed to load activity") });
      this.failed(error);
    }
  }

  /** The page before the cursor, when there is more and no load runs. */
  async loadOlder(token: string | null): Promise<void> {
    const { nextCursor, hasMore, loading, loadingMore } = this.state;
    if (!token || !nextCursor || !hasMore || loading || loadingMore) return;
    const generation = this.generation;
    this.set({ loadingMore: true, error: null });
    try {
      const page = await this.deps.fetchPage(token, nextCursor);
      if (generation !== this.generation) return;
      this.set({ items: appendOlder(this.state.items, page.items), nextCursor: page.nextCursor, hasMore: page.hasMore, loadingMore: false });
      this.markRead(token, page.items);
    } catch (error) {
      if (generation !== this.generation) return;
      this.set({ loadingMore: false, error: errorMessage(error, "Failed to load more activity") });
      this.failed(error);
    }
  }
}
