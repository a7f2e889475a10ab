import { Hash, House, RotateCw, ServerCrash } from "lucide-react";
import { WorkspaceRail } from "../accounts/workspaces/workspace-rail";
import { Button } from "../components/button";
import { WorkspaceSidebar } from "../messaging/sidebar";
import { ChannelView } from "../messaging/timeline/channel-view";
import { ThreadPanel } from "../messaging/threads";
import "../calls";
import { Spinner } from "../components/spinner";
import { StatePage } from "../components/states";
import { useEffect } from "react";
import { whenIdle } from "./after-paint";
import { LazyBoundary } from "./lazy-view";
import { useSidebarData } from "./sidebar-data";
import { lazyShellViews, prefetchShellViews, type LazySlotName } from "./shell-view-loaders";
import { reportEmptySlot, shellViews, type SlotName } from "./shell-views";
import { mainArea, type MainArea } from "./workspace-address";
import { displayName } from "./workspace-contract";

export interface WorkspaceShellProps {
  channelId: string | undefined;
  view: string | undefined;
  threadOpen: boolean;
  hasLoadedChannels: boolean;
  channelLoadError: string | null;
  isRetrying: boolean;
  selectedChannelName: string | null;
  onRetry: () => void;
  onGoHome: () => void;
}

function MainAreaView({ area, props }: { area: MainArea; props: WorkspaceShellProps }) {
  const views = shellViews;
  const data = useSidebarData();
  const welcome = (
    <StatePage
      icon={<Hash className="size-5" aria-hidden />}
      title="Welcome to Orbisk"
      description="Select a channel to start chatting"
    />
  );
  const slot = (name: SlotName, View: React.ComponentType | undefined) => {
    if (View) return <View />;
    reportEmptySlot(name);
    return welcome;
  };
  // A view registered already renders at once; otherwise its code loads now.
  const lazySlot = (name: LazySlotName) => {
    const Registered = views[name];
    if (Registered) return <Registered />;
    const Lazy = lazyShellViews[name];
    return (
      <LazyBoundary>
        <Lazy />
      </LazyBoundary>
    );
  };

  switch (area) {
    case "invites": {
      const Invitations = views.invitations;
      if (!Invitations) return slot("invitations", undefined);
      return <Invitations mode="pending-invitations" onBack={() => data.navigate({ kind: "back-to-workspace" })} />;
    }
    case "home":
      return lazySlot("home");
    case "activity":
      return lazySlot("activity");
    case "tasks":
      return lazySlot("tasks");
    case "files":
      return lazySlot("files");
    case "apps":
      return lazySlot("apps");
    case "assistant":
      return lazySlot("assistant");
    case "channel": {
      const Channel = views.channel ?? ChannelView;
      const Thread = views.threadPanel ?? ThreadPanel;
      return (
        <div className="flex min-h-0 min-w-0 flex-1">
          <div className="flex min-w-0 flex-1 flex-col">
            <Channel />
          </div>
          {props.threadOpen && Thread && <Thread />}
        </div>
      );
    }
    case "load-error":
      return (
        <StatePage
          tone="error"
          icon={<ServerCrash className="size-5" aria-hidden />}
          title="Workspace failed to load"
          description={props.channelLoadError}
          actions={
            <>
              <Button disabled={props.isRetrying} onClick={props.onRetry}>
                {props.isRetrying ? (
                  <>
                    <Spinner />
                    Retrying...
                  </>
                ) : (
                  <>
                    <RotateCw />
                    Try Again
                  </>
                )}
              </Button>
              <Button variant="outline" onClick={props.onGoHome}>
                <House />
                Go Home
              </Button>
            </>
          }
        />
      );
    case "channel-unavailable":
      return (
        <StatePage
          title="This channel is unavailable"
          description="It may have been deleted or you may have lost access. Pick another channel from the sidebar."
          actions={
            <Button variant="outline" onClick={props.onGoHome}>
              <House />
              Go Home
            </Button>
          }
        />
      );
    case "welcome":
      return welcome;
  }
}

/** The open workspace: the workspace rail, the sidebar and the main area, with the call view below. */
export function WorkspaceShell(props: WorkspaceShellProps) {
  const data = useSidebarData();
  const area = mainArea({
    view: props.view,
    channelId: props.channelId,
    selectedChannelName: props.selectedChannelName,
    hasLoadedChannels: props.hasLoadedChannels,
    channelLoadError: props.channelLoadError,
  });
  // The views that load on first use are fetched once the shell is up.
  useEffect(() => {
    whenIdle(prefetchShellViews);
  }, []);
  const Sidebar = shellViews.sidebar ?? WorkspaceSidebar;
  const CallView = shellViews.callView;
  if (!CallView) reportEmptySlot("callView");

  return (
    <div className="flex h-full min-h-0 w-full bg-background" data-testid="workspace-shell">
      <WorkspaceRail
        workspaces={data.workspaces}
        currentWorkspaceId={data.workspaceId}
        currentUserName={displayName(data.currentUser)}
        currentUserEmail={data.currentUser?.email ?? ""}
        theme={data.theme}
        onSelectWorkspace={(orgId) => void data.switchWorkspace(orgId)}
        onToggleTheme={data.toggleTheme}
        onOpenProfile={data.openProfile}
        onSignOut={data.signOut}
      />
      {Sidebar && <Sidebar />}
      <main className="relative flex min-h-0 min-w-0 flex-1 flex-col" aria-label={data.workspaceName}>
        <div className="flex min-h-0 flex-1 flex-col" data-main-area={area}>
          <MainAreaView area={area} props={props} />
        </div>
        {CallView && <CallView />}
      </main>
    </div>
  );
}
