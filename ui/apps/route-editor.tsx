/** A provider's route editor: destination channel, the provider's resource picker, events and "Save route". */
import { useId, type ReactNode } from "react";
import { Badge } from "../components/badge";
import { Button } from "../components/button";
import { Spinner } from "../components/spinner";
import { PROVIDERS, VERCEL_TARGETS, type VercelTarget } from "./providers";
import * as rules from "./route-editor-state";
import type { AppsModel } from "./use-apps";

const SELECT = "h-9 w-full max-w-sm rounded-control border border-input bg-surface-raised px-2 text-sm focus-visible:outline-2 focus-visible:outline-ring";

function Field({ label, children }: { label: string; children: (id: string) => ReactNode }) {
  const id = useId();
  return (
    <div className="flex flex-col gap-1.5">
      <label htmlFor={id} className="text-sm font-medium">{label}</label>
      {children(id)}
    </div>
  );
}

function CheckRow({ checked, disabled, onChange, children }: { checked: boolean; disabled?: boolean; onChange: () => void; children: ReactNode }) {
  return (
    <label className="flex items-center gap-2 rounded-control px-2 py-1 text-sm hover:bg-muted has-[:disabled]:opacity-50">
      <input type="checkbox" className="size-4 accent-[var(--color-accent)]" checked={checked} disabled={disabled} onChange={onChange} />
      <span className="flex min-w-0 flex-1 flex-wrap items-center gap-2">{children}</span>
    </label>
  );
}

function Loading({ label }: { label: string }) {
  return (
    <p className="flex items-center gap-2 text-sm text-muted-foreground">
      <Spinner /> {label}
    </p>
  );
}

export function RouteEditor({ model }: { model: AppsModel }) {
  const { provider, editor, updateEditor } = model;
  const info = PROVIDERS[provider];
  return (
    <form
      className="flex flex-col gap-5"
      data-route-editor={provider}
      onSubmit={(event) => {
        event.preventDefault();
        void model.save();
      }}
    >
      <Field label="Destination channel">
        {(id) => (
          <select id={id} className={SELECT} value={model.channelId ?? ""} onChange={(e) => model.setChannel(e.target.value || null)}>
            <option value="" disabled>Select channel</option>
            {model.destinations.map((channel) => (
              <option key={channel.id} value={channel.id}>{`#${channel.name}`}</option>
            ))}
          </select>
        )}
      </Field>

      {provider === "vercel" && (
        <Field label="Target">
          {(id) => (
            <select id={id} className={SELECT} value={editor.vercelTarget} onChange={(e) => updateEditor((s) => ({ ...s, vercelTarget: e.target.value as VercelTarget }))}>
              {VERCEL_TARGETS.map((target) => (
                <option key={target.id} value={target.id}>{target.label}</option>
              ))}
            </select>
          )}
        </Field>
      )}

      <ResourcePicker model={model} />

      <fieldset className="flex flex-col gap-1">
        <legend className="mb-1 text-sm font-medium">Events</legend>
        <div className="grid gap-1 sm:grid-cols-2">
          {info.events.map((event) => (
            <CheckRow key={event.id} checked={editor.events.includes(event.id)} onChange={() => updateEditor((s) => rules.toggleEvent(s, event.id))}>
              {event.label}
            </CheckRow>
          ))}
        </div>
        {provider === "railway" && (
          <p className="mt-1 text-xs text-muted-foreground">Orbisk creates and removes Railway webhooks for the selected projects automatically.</p>
        )}
      </fieldset>

      <Button type="submit" className="self-start" disabled={!model.canSave}>
        {model.saving && <Spinner />}
        Save route
      </Button>
    </form>
  );
}

function ResourcePicker({ model }: { model: AppsModel }) {
  const { provider, editor, resourceList: list, updateEditor } = model;
  const limit = PROVIDERS[provider].resourceLimit;
  const selectedText = limit === null ? `${editor.resources.length} selected` : `${editor.resources.length} of ${limit} selected`;

  const allBox = (
    <label className="flex items-center gap-2 text-sm">
      <input type="checkbox" className="size-4" checked={rules.allSelected(editor, list)} onChange={() => updateEditor((s) => rules.toggleAllResources(s, list))} />
      All
    </label>
  );
  const heading = (title: string, withAll: boolean) => (
    <div className="flex items-center justify-between gap-2">
      <p className="text-sm font-medium">
        {title} <span className="font-normal text-muted-foreground">{selectedText}</span>
      </p>
      {withAll && allBox}
    </div>
  );
  const row = (id: string, content: ReactNode) => (
    <CheckRow
      key={id}
      checked={editor.resources.includes(id)}
      disabled={rules.atLimit(provider, editor, id)}
      onChange={() => updateEditor((s) => rules.toggleResource(provider, s, id))}
    >
      {content}
    </CheckRow>
  );
  const box = (children: ReactNode) => <div className="flex max-h-64 flex-col gap-0.5 overflow-auto rounded-control border border-border p-1">{children}</div>;

  switch (list?.provider) {
    case undefined:
      return <Loading label={LOADING[provider]} />;
    case "github":
      if (list.items.length === 0) return <Loading label={LOADING.github} />;
      return (
        <div className="flex flex-col gap-2">
          {heading("Repositories", true)}
          {box(list.items.map((r) => row(r.id, <>{r.full_name}{r.private && <Badge>Private</Badge>}</>)))}
        </div>
      );
    case "google_drive":
      if (list.items.length === 0) return <Loading label={LOADING.google_drive} />;
      return (
        <div className="flex flex-col gap-2">
          {heading("Folders and shared drives", false)}
          {box(list.items.map((r) => row(r.resourceKey, <>{r.name}<Badge>{r.kind === "shared_drive" ? "Shared drive" : "Folder"}</Badge></>)))}
        </div>
      );
    case "google_calendar":
      if (list.items.length === 0) return <Loading label={LOADING.google_calendar} />;
      return (
        <div className="flex flex-col gap-2">
          {heading("Calendars", false)}
          {box(list.items.map((c) => row(c.id, <>{c.summary}{c.primary && <Badge tone="accent">Primary</Badge>}</>)))}
        </div>
      );
    case "vercel":
      if (list.items.length === 0) return <Loading label={LOADING.vercel} />;
      return (
        <div className="flex flex-col gap-2">
          {heading("Projects", true)}
          {box(list.items.map((p) => row(p.id, <>{p.name}{p.teamName && <span className="text-xs text-muted-foreground">{p.teamName}</span>}</>)))}
        </div>
      );
    case "railway":
      if (list.items.length === 0) return <Loading label={LOADING.railway} />;
      return (
        <div className="flex flex-col gap-2">
          {heading("Projects", true)}
          {box(list.items.map((p) => row(p.id, <>{p.name}{p.workspaceName && <span className="text-xs text-muted-foreground">{p.workspaceName}</span>}</>)))}
        </div>
      );
    case "trello":
      return <TrelloPicker model={model} />;
  }
}

const LOADING = {
  github: "Loading repositories",
  google_drive: "Loading Drive resources",
  google_calendar: "Loading calendars",
  vercel: "Loading Vercel projects",
  railway: "Loading Railway projects",
  trello: "Loading Trello boards",
} as const;

function TrelloPicker({ model }: { model: AppsModel }) {
  const { editor, resourceList: list, updateEditor } = model;
  const boards = list?.provider === "trello" ? list.items : [];
  const board = boards.find((b) => b.id === editor.trelloBoard);
  if (!board) return <Loading label={LOADING.trello} />;
  const all = editor.trelloLists.length === 0;
  return (
    <div className="flex flex-col gap-4">
      <Field label="Board">
        {(id) => (
          <select id={id} className={SELECT} value={board.id} onChange={(e) => updateEditor((s) => rules.chooseBoard(s, e.target.value))}>
            <option value="" disabled>Select board</option>
            {boards.map((b) => (
              <option key={b.id} value={b.id}>{b.name}</option>
            ))}
          </select>
        )}
      </Field>
      <div className="flex flex-col gap-2">
        <div className="flex items-center justify-between gap-2">
          <p className="text-sm font-medium">
            Lists <span className="font-normal text-muted-foreground">{all ? "All lists" : `${editor.trelloLists.length} selected`}</span>
          </p>
          <label className="flex items-center gap-2 text-sm">
            <input type="checkbox" className="size-4" checked={all} onChange={() => updateEditor(rules.allLists)} />
            All
          </label>
        </div>
        {board.lists.length === 0 ? (
          <p className="text-sm text-muted-foreground">This board has no open lists.</p>
        ) : (
          <div className="flex flex-col gap-0.5 rounded-control border border-border p-1">
            {board.lists.map((l) => (
              <CheckRow key={l.id} checked={all || editor.trelloLists.includes(l.id)} onChange={() => updateEditor((s) => rules.toggleList(s, board, l.id))}>
                {l.name}
              </CheckRow>
            ))}
          </div>
        )}
      </div>
    </div>
  );
}
