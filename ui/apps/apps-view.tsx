/** The Apps view: the available apps and the connections with their routes. */
import { Check, RefreshCw } from "lucide-react";
import { Alert } from "../components/alert";
import { Badge } from "../components/badge";
import { Button } from "../components/button";
import { ConfirmDialog } from "../components/confirm-dialog";
import { Spinner } from "../components/spinner";
import { Tabs, TabsContent, TabsList, TabsTrigger } from "../components/tabs";
import { useSidebarData } from "../app/sidebar-data";
import type { AppsApi } from "./apps-api";
import { CatalogueTab } from "./catalogue-tab";
import { ConnectionsTab } from "./connections-tab";
import { PROVIDER_IDS, routeCountText } from "./providers";
import { connectionName, groupRoutes, providersInUse } from "./routes";
import { useApps, type AppsModel, type AppsTab } from "./use-apps";

export function AppsView({ api }: { api?: AppsApi } = {}) {
  const model = useApps(api);
  return (
    <section className="flex h-full min-h-0 flex-col overflow-auto" data-apps-view="">
      <header className="flex items-center gap-3 border-b border-border px-6 py-4">
        <h1 className="text-lg font-semibold">Apps</h1>
        <Button className="ml-auto" variant="outline" size="sm" disabled={model.loading} onClick={() => void model.load()}>
          {model.loading ? <Spinner /> : <RefreshCw aria-hidden />}
          Refresh
        </Button>
      </header>
      <div className="flex flex-col gap-4 p-6">
        <Tabs value={model.tab} onValueChange={(value) => model.setTab(value as AppsTab)}>
          <div className="flex flex-wrap items-center gap-3">
            <TabsList>
              <TabsTrigger value="marketplace">
                Available apps <Badge className="ml-1">{PROVIDER_IDS.length}</Badge>
              </TabsTrigger>
              <TabsTrigger value="installed">
                Connections <Badge className="ml-1">{providersInUse(model.installations).length}</Badge>
              </TabsTrigger>
            </TabsList>
            {model.finishing && (
              <span className="flex items-center gap-2 text-sm text-muted-foreground" role="status">
                <Spinner /> Finishing setup
              </span>
            )}
          </div>
          <div className="mt-4 flex flex-col gap-2">
            {model.error && <Alert tone="destructive">{model.error}</Alert>}
            {model.notice && (
              <Alert tone="success" icon={<Check className="mt-0.5 size-4 shrink-0" aria-hidden />}>
                {model.notice}
              </Alert>
            )}
          </div>
          <TabsContent value="marketplace">
            <CatalogueTab model={model} />
          </TabsContent>
          <TabsContent value="installed">
            <ConnectionsTab model={model} />
          </TabsContent>
        </Tabs>
      </div>
      <RemoveConnectionDialog model={model} />
    </section>
  );
}

function RemoveConnectionDialog({ model }: { model: AppsModel }) {
  const { channels } = useSidebarData();
  const target = model.installations.find((i) => i.id === model.confirmRemove) ?? null;
  const busy = model.removing !== null && model.removing === model.confirmRemove;
  const routes = target ? groupRoutes(target, channels).length : 0;
  return (
    <ConfirmDialog
      open={model.confirmRemove !== null}
      title={`Remove ${target ? connectionName(target) : "this connection"}?`}
      description={`This removes the private connection, its tokens, and ${routeCountText(routes)}. Messages already posted in channels will stay visible.`}
      confirmLabel="Remove connection"
      busyLabel={
        <>
          <Spinner /> Remove connection
        </>
      }
      busy={busy}
      tone="destructive"
      onConfirm={() => {
        if (model.confirmRemove) void model.removeConnection(model.confirmRemove);
      }}
      onClose={() => model.askRemove(null)}
    />
  );
}
