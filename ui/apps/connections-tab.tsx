/** The "Connections" tab: the connections on the left, the selected provider's routes on the right. */
import { Badge } from "../components/badge";
import { Button } from "../components/button";
import { LoadingState } from "../components/states";
import { cn } from "../components/cn";
import { useSidebarData } from "../app/sidebar-data";
import { PROVIDER_IDS, PROVIDERS, providerCopy, routeCountText } from "./providers";
import { connectionName, groupRoutes, visibleRoutes } from "./routes";
import { RoutePanel } from "./route-panel";
import type { AppsModel } from "./use-apps";

export function ConnectionsTab({ model }: { model: AppsModel }) {
  const { channels } = useSidebarData();
  const withManageable = PROVIDER_IDS.filter((p) => model.counts(p).manageable.length > 0);
  const visibleOnly = PROVIDER_IDS.filter((p) => model.counts(p).manageable.length === 0 && model.counts(p).visibleRoutes > 0);
  const anything = PROVIDER_IDS.some((p) => model.counts(p).connections > 0 || model.counts(p).visibleRoutes > 0);
  const browse = (
    <Button variant="outline" size="sm" onClick={() => model.setTab("marketplace")}>
      Browse available apps
    </Button>
  );

  return (
    <div className="grid gap-6 lg:grid-cols-[16rem_minmax(0,1fr)]">
      <nav aria-labelledby="apps-connections-heading" className="flex flex-col gap-3">
        <div>
          <h2 id="apps-connections-heading" className="text-base font-semibold">Connections</h2>
          <p className="text-sm text-muted-foreground">Select a private connection, then manage its routes below.</p>
        </div>
        {model.loading ? (
          <LoadingState label="Loading connections" />
        ) : !anything ? (
          <div className="flex flex-col items-start gap-2 text-sm">
            <p className="font-medium">No connections yet</p>
            <p className="text-muted-foreground">Create a connection to start routing events into channels.</p>
            {browse}
          </div>
        ) : (
          <>
            {withManageable.map((provider) => (
              <div key={provider} className="flex flex-col gap-1">
                <h3 className="text-xs font-semibold uppercase tracking-wide text-muted-foreground">{providerCopy(provider).groupTitle}</h3>
                {model.counts(provider).manageable.map((installation) => {
                  const selected = model.provider === provider && model.connection?.id === installation.id;
                  return (
                    <button
                      key={installation.id}
                      type="button"
                      aria-pressed={selected}
                      onClick={() => model.chooseConnection(provider, installation.id)}
                      className={cn(
                        "flex items-center justify-between gap-2 rounded-control px-3 py-2 text-left text-sm hover:bg-muted focus-visible:outline-2 focus-visible:outline-ring",
                        selected && "bg-muted font-medium",
                      )}
                    >
                      <span className="min-w-0 truncate">{connectionName(installation)}</span>
                      <span className="shrink-0 text-xs text-muted-foreground">{routeCountText(groupRoutes(installation, channels).length)}</span>
                    </button>
                  );
                })}
              </div>
            ))}
            {visibleOnly.length > 0 && (
              <div className="flex flex-col gap-1">
                <h3 className="text-xs font-semibold uppercase tracking-wide text-muted-foreground">Apps with visible routes</h3>
                {visibleOnly.map((provider) => (
                  <button
                    key={provider}
                    type="button"
                    aria-pressed={model.provider === provider}
                    onClick={() => model.chooseProvider(provider)}
                    className={cn(
                      "flex items-center justify-between gap-2 rounded-control px-3 py-2 text-left text-sm hover:bg-muted focus-visible:outline-2 focus-visible:outline-ring",
                      model.provider === provider && "bg-muted font-medium",
                    )}
                  >
                    <span>{PROVIDERS[provider].name}</span>
                    <span className="text-xs text-muted-foreground">{routeCountText(model.counts(provider).visibleRoutes)}</span>
                  </button>
                ))}
              </div>
            )}
          </>
        )}
      </nav>
      <div className="min-w-0">
        {anything ? (
          <ProviderSection model={model} />
        ) : (
          <section aria-labelledby="apps-routes-empty" className="flex flex-col items-start gap-2 text-sm">
            <h2 id="apps-routes-empty" className="text-base font-semibold">Routes</h2>
            <p className="text-muted-foreground">Routes send app events into channels.</p>
            <p className="mt-4 font-medium">No routes yet</p>
            <p className="text-muted-foreground">Create a connection first, then choose its events and destination channel.</p>
            {browse}
          </section>
        )}
      </div>
    </div>
  );
}

function ProviderSection({ model }: { model: AppsModel }) {
  const { channels } = useSidebarData();
  const { provider, connection } = model;
  const info = PROVIDERS[provider];
  const copy = providerCopy(provider);
  const rows = visibleRoutes(model.installations, provider, channels);
  return (
    <section aria-labelledby="apps-provider-heading" data-provider-section={provider} className="flex flex-col gap-4">
      <div>
        <h2 id="apps-provider-heading" className="flex flex-wrap items-center gap-2 text-base font-semibold">
          {info.name} routes
          {connection?.externalAccountLogin && <Badge>{connection.externalAccountLogin}</Badge>}
        </h2>
        <p className="text-sm text-muted-foreground">{info.sectionDescription}</p>
      </div>
      {connection ? (
        <RoutePanel model={model} />
      ) : rows.length > 0 ? (
        <div className="flex flex-col gap-2">
          <h3 className="font-semibold">Routes</h3>
          <p className="text-sm text-muted-foreground">Routes visible through channels you can access.</p>
          <ul className="flex flex-col gap-2">
            {rows.map((row) => (
              <li key={row.id} className="flex items-center gap-3 rounded-control border border-border px-3 py-2 text-sm">
                <div className="min-w-0 flex-1">
                  <p className="truncate font-medium">{row.resourceName}</p>
                  <p className="truncate text-muted-foreground">{`#${row.channelName} - ${row.eventSummary}`}</p>
                </div>
                <Badge>{row.canManage ? "Configurable" : "Channel access"}</Badge>
              </li>
            ))}
          </ul>
          <p className="text-sm text-muted-foreground">{`Create a ${info.name} connection to configure your own routes.`}</p>
        </div>
      ) : (
        <div className="flex flex-col gap-1 text-sm">
          <p className="font-medium">{copy.emptyTitle}</p>
          <p className="text-muted-foreground">{copy.emptyDescription}</p>
        </div>
      )}
    </section>
  );
}
