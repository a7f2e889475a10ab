/** The route panel of a manageable connection: its routes beside the route settings. */
import { Plus, Trash2 } from "lucide-react";
import { Badge } from "../components/badge";
import { Button } from "../components/button";
import { cn } from "../components/cn";
import { PROVIDERS, providerCopy } from "./providers";
import { RouteEditor } from "./route-editor";
import { connectionName, NEW_ROUTE_ID, resourceSummary, type RouteGroup } from "./routes";
import type { AppsModel } from "./use-apps";

function accessLabel(group: RouteGroup): string {
  if (group.isLegacy) return group.canManage ? "Remove only" : "Channel access";
  return group.canManage ? "Configurable" : "Channel access";
}

export function RoutePanel({ model }: { model: AppsModel }) {
  const { provider, connection, groups, routeSelection } = model;
  if (!connection) return null;
  const name = connectionName(connection);
  const selectedGroup = groups.find((g) => g.id === routeSelection) ?? null;
  return (
    <div className="grid gap-4 xl:grid-cols-[18rem_minmax(0,1fr)]">
      <div className="flex flex-col gap-2" data-route-list="">
        <div className="flex items-center justify-between gap-2">
          <div className="min-w-0">
            <h3 className="font-semibold">Routes</h3>
            <p className="truncate text-xs text-muted-foreground">{`${providerCopy(provider).selectorLabel}: ${name}`}</p>
          </div>
          <Button size="sm" variant="outline" onClick={model.newRoute}>
            <Plus aria-hidden />
            Add new route
          </Button>
        </div>
        {groups.length === 0 && routeSelection !== NEW_ROUTE_ID && (
          <p className="text-sm text-muted-foreground">No routes yet. Add a route to start sending events.</p>
        )}
        <ul className="flex flex-col gap-2">
          {routeSelection === NEW_ROUTE_ID && (
            <li className="rounded-control border border-accent bg-accent-soft/40 px-3 py-2 text-sm">
              <p className="flex items-center gap-2 font-medium">
                New route <Badge tone="accent">Draft</Badge>
              </p>
              <p className="text-muted-foreground">Configure this route below.</p>
            </li>
          )}
          {groups.map((group) => {
            const selected = group.id === routeSelection;
            return (
              <li key={group.id} data-route-row={group.channelName} className={cn("flex items-start gap-1 rounded-control border px-1 py-1 text-sm", selected ? "border-accent" : "border-border")}>
                <button
                  type="button"
                  aria-pressed={selected}
                  onClick={() => model.selectRoute(group)}
                  className="min-w-0 flex-1 rounded-control px-2 py-1 text-left hover:bg-muted focus-visible:outline-2 focus-visible:outline-ring"
                >
                  <span className="flex flex-wrap items-center gap-2 font-medium">
                    {`#${group.channelName}`}
                    {selected && <Badge tone="accent">Selected route</Badge>}
                    {group.isLegacy && <Badge tone="warning">Legacy</Badge>}
                  </span>
                  <span className="block truncate text-muted-foreground">{`${resourceSummary(group.resourceNames)} - ${group.eventSummary}`}</span>
                  <span className="block text-xs text-muted-foreground">{accessLabel(group)}</span>
                </button>
                {group.canManage && (
                  <Button variant="ghost" size="icon-sm" aria-label="Remove route" title="Remove route" onClick={() => void model.deleteRoute(group)}>
                    <Trash2 aria-hidden />
                  </Button>
                )}
              </li>
            );
          })}
        </ul>
      </div>
      <section aria-labelledby="apps-route-settings" className="flex flex-col gap-4 rounded-control border border-border p-4">
        <div>
          <h3 id="apps-route-settings" className="flex items-center gap-2 font-semibold">
            Route settings
            <Badge tone="accent">{selectedGroup ? "Editing route" : "New route"}</Badge>
          </h3>
          <p className="text-sm text-muted-foreground">
            {selectedGroup
              ? `Editing #${selectedGroup.channelName}: ${resourceSummary(selectedGroup.resourceNames)}.`
              : `Create a ${PROVIDERS[provider].name} route from ${name} to a channel.`}
          </p>
        </div>
        <RouteEditor model={model} />
      </section>
    </div>
  );
}
