/** The "Available apps" tab: one card per provider with its connections and the connect button. */
import { Plug, RefreshCw, Trash2 } from "lucide-react";
import { Badge } from "../components/badge";
import { Button } from "../components/button";
import { LoadingState } from "../components/states";
import { Spinner } from "../components/spinner";
import { PROVIDER_IDS, PROVIDERS, providerCopy, routeCountText, type ProviderId } from "./providers";
import { ProviderIcon } from "./provider-icon";
import { connectionName, groupRoutes } from "./routes";
import type { AppsModel } from "./use-apps";
import { useSidebarData } from "../app/sidebar-data";

export function CatalogueTab({ model }: { model: AppsModel }) {
  return (
    <section aria-labelledby="apps-available-heading" className="flex flex-col gap-4">
      <div>
        <h2 id="apps-available-heading" className="text-base font-semibold">Available apps</h2>
        <p className="text-sm text-muted-foreground">Choose an app, create a private connection, then add routes.</p>
      </div>
      {model.loading ? (
        <LoadingState label="Loading apps" />
      ) : (
        <ul className="grid gap-4 lg:grid-cols-2">
          {PROVIDER_IDS.map((provider) => (
            <ProviderCard key={provider} provider={provider} model={model} />
          ))}
        </ul>
      )}
    </section>
  );
}

function ProviderCard({ provider, model }: { provider: ProviderId; model: AppsModel }) {
  const { channels } = useSidebarData();
  const info = PROVIDERS[provider];
  const copy = providerCopy(provider);
  const app = model.catalogFor(provider);
  const configured = app?.configured === true;
  const counts = model.counts(provider);
  const connecting = Boolean(model.connecting[provider]);
  const connectDisabled = !model.token || !configured || connecting;
  const countText =
    counts.connections === 0 ? `No ${copy.plural}` : `${counts.connections} ${counts.connections === 1 ? copy.singular : copy.plural}`;
  return (
    <li data-app-card={provider} className="flex flex-col gap-3 rounded-control border border-border bg-surface-raised p-4">
      <div className="flex items-start gap-3">
        <ProviderIcon provider={provider} />
        <div className="min-w-0 flex-1">
          <h3 className="flex items-center gap-2 font-semibold">
            {info.name}
            {!configured && <Badge tone="warning">Unavailable</Badge>}
          </h3>
          <p className="text-sm text-muted-foreground">{app?.description ?? info.cardDescription}</p>
          {!configured && app && <p className="mt-1 text-xs text-muted-foreground">{info.name} is not available on this server.</p>}
          <p className="mt-1 text-xs text-muted-foreground">{countText}</p>
        </div>
      </div>
      {counts.manageable.length > 0 && (
        <ul className="flex flex-col gap-2">
          {counts.manageable.map((installation) => {
            const name = connectionName(installation);
            const removingThis = model.removing === installation.id;
            return (
              <li key={installation.id} data-connection-row={installation.id} className="flex items-center gap-2 rounded-control bg-muted px-3 py-2 text-sm">
                <span className="min-w-0 flex-1 truncate font-medium">{name}</span>
                <span className="text-xs text-muted-foreground">{routeCountText(groupRoutes(installation, channels).length)}</span>
                <Button
                  variant="ghost"
                  size="sm"
                  aria-label={`Reconnect ${name}`}
                  title={`Reconnect ${name}`}
                  disabled={connectDisabled || removingThis}
                  onClick={() => void model.connect(provider)}
                >
                  <RefreshCw aria-hidden />
                </Button>
                <Button
                  variant="ghost"
                  size="sm"
                  aria-label={`Remove ${name}`}
                  title={`Remove ${name}`}
                  disabled={removingThis}
                  onClick={() => model.askRemove(installation.id)}
                >
                  {removingThis ? <Spinner /> : <Trash2 aria-hidden />}
                </Button>
              </li>
            );
          })}
        </ul>
      )}
      <Button
        className="self-start"
        data-connect={provider}
        variant={counts.connections === 0 ? "primary" : "outline"}
        disabled={connectDisabled}
        onClick={() => void model.connect(provider)}
      >
        {connecting ? <Spinner /> : <Plug aria-hidden />}
        {copy.connectLabel(counts.connections)}
      </Button>
    </li>
  );
}
