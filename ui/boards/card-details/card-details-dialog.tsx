/** The card details dialog: the card's own fields through the board store, its details through their endpoints. */
import { useEffect, useRef, useState } from "react";
import { DayPicker } from "react-day-picker";
import "react-day-picker/style.css";
import { Check, Loader2, Trash2, X } from "lucide-react";
import { useSidebarData } from "../../app/sidebar-data";
import { Button } from "../../components/button";
import { ConfirmDialog } from "../../components/confirm-dialog";
import { Dialog } from "../../components/dialog";
import { Popover, PopoverContent, PopoverTrigger } from "../../components/popover";
import { MessageRichTextEditor, type MessageRichTextEditorHandle } from "../../messaging/composer/message-editor";
import { sanitizeMessageHtml } from "../../messaging/rendering/sanitize";
import { boardStore, useBoardStore } from "../board-store-instance";
import { positionBetween } from "../positions";
import { displayName, initials, isOverdue, shortDate, type RosterMember } from "../roster";
import { CardAttachments } from "./card-attachments";
import { changes, checklistProgress, isUnsaved, LABEL_COLOURS, type CardDetails, type TaskChecklist } from "./details-records";
import { useCardDetails } from "./use-card-details";

const enc = encodeURIComponent;

/** Rich text counts as empty when nothing is left without tags and non-breaking spaces. */
export function isBlankHtml(html: string | null | undefined): boolean {
  return !html || html.replace(/<[^>]*>/g, "").replace(/&nbsp;|\u00a0/g, "").trim() === "";
}

function relativeTime(ms: number, now = Date.now()): string {
  const seconds = Math.max(0, Math.round((now - ms) / 1000));
  if (seconds < 60) return `${seconds} seconds ago`;
  const minutes = Math.round(seconds / 60);
  if (minutes < 60) return `${minutes} minute${minutes === 1 ? "" : "s"} ago`;
  const hours = Math.round(minutes / 60);
  if (hours < 24) return `${hours} hour${hours === 1 ? "" : "s"} ago`;
  const days = Math.round(hours / 24);
  return `${days} day${days === 1 ? "" : "s"} ago`;
}

function TextField({ value, label, disabled, className, onSave }: { value: string; label: string; disabled?: boolean; className?: string; onSave: (text: string) => void }) {
  const [draft, setDraft] = useState(value);
  const leave = () => {
    const trimmed = draft.trim();
    if (trimmed && trimmed !== value) onSave(trimmed);
    else setDraft(value);
  };
  return (
    <input aria-label={label} disabled={disabled} className={`rounded-md border border-transparent bg-transparent px-1 py-0.5 hover:border-border focus:border-border ${className ?? ""}`} value={draft}
      onChange={(e) => setDraft(e.target.value)} onBlur={leave} onKeyDown={(e) => { if (e.key === "Enter") e.currentTarget.blur(); }} />
  );
}

export function CardDetailsDialog({ cardId, roster, onClose }: { cardId: string; roster: RosterMember[]; onClose: () => void }) {
  const card = useBoardStore((s) => s.cards[cardId]);
  const list = useBoardStore((s) => (card ? s.lists[card.listId] : undefined));
  const listOrder = useBoardStore((s) => (card ? s.listIdsByBoard[card.boardId] : undefined));
  const listMap = useBoardStore((s) => s.lists);
  const boardLists = (listOrder ?? []).flatMap((id) => (listMap[id] ? [listMap[id]] : []));
  const { currentUserId, token } = useSidebarData();
  const { details, loading, error, change, nextOptimisticId } = useCardDetails(cardId);
  const [confirmDelete, setConfirmDelete] = useState(false);
  useEffect(() => {
    if (!card) onClose();
  }, [card, onClose]);
  if (!card) return null;

  const moveTo = (listId: string) => {
    if (listId === card.listId) return;
    const state = boardStore.store.getState();
    const ids = (state.cardIdsByList[listId] ?? []).filter((id) => id !== card.id);
    const lastCard = state.cards[ids[ids.length - 1] ?? ""];
    void boardStore.moveCard(card.id, listId, positionBetween(lastCard?.position, undefined));
  };

  return (
    <Dialog open onOpenChange={(open) => (!open ? onClose() : undefined)} title="Card details" description="Edit the card's details." className="max-w-4xl">
      <div className="flex flex-col gap-4" data-card-details={card.title}>
        <div>
          <TextField key={card.title} label="Card title" value={card.title} className="w-full text-lg font-semibold" onSave={(title) => void boardStore.updateCard(card.id, { title })} />
          <p className="text-sm text-muted-foreground">in list {list?.name ?? "Unknown"}</p>
          {details && details.labels.length > 0 && (
            <div className="mt-2 flex flex-wrap gap-1">
              {details.labels.map((label) => (
                <span key={label.id} className="flex items-center gap-1 rounded-full px-2 py-0.5 text-xs text-white" style={{ backgroundColor: label.color }} data-card-label={label.name}>
                  {label.name}
                  <button type="button" aria-label="Remove label" onClick={() => void change(changes.removeLabel(label.id), `/task-cards/${enc(card.id)}/labels/${enc(label.id)}`, "DELETE")}>
                    <X className="size-3" />
                  </button>
                </span>
              ))}
            </div>
          )}
        </div>
        {error && <p role="alert" className="text-sm text-destructive">{error}</p>}
        {!details && loading ? (
          <p className="text-sm text-muted-foreground">Loading card details...</p>
        ) : (
          <div className="grid gap-6 md:grid-cols-[3fr_2fr]">
            <div className="flex flex-col gap-5">
              {details && (
                <>
                  <div className="flex flex-wrap gap-4">
                    <AssigneePicker roster={roster} currentUserId={currentUserId} assigneeId={card.assigneeId} onChoose={(assigneeId) => void boardStore.updateCard(card.id, { assigneeId })} />
                    <DuePicker dueDate={card.dueDate} onChoose={(dueDate) => void boardStore.updateCard(card.id, { dueDate })} />
                    <label className="flex flex-col gap-1 text-xs font-medium text-muted-foreground">
                      List
                      <select aria-label="List" className="rounded-md border border-border bg-background px-2 py-1 text-sm text-foreground" value={card.listId} onChange={(e) => moveTo(e.target.value)}>
                        {boardLists.length === 0 && <option value="">Select list</option>}
                        {boardLists.map((l) => <option key={l.id} value={l.id}>{l.name}</option>)}
                      </select>
                    </label>
                  </div>
                  <Description key={card.description ?? ""} description={card.description} onSave={(description) => boardStore.updateCard(card.id, { description })} />
                  <Labels details={details} onAdd={(labelId) => void change(changes.addLabel(labelId), `/task-cards/${enc(card.id)}/labels`, "POST", { labelId })}
                    onCreate={(name, color) => change(changes.createLabel({ id: nextOptimisticId("label"), boardId: card.boardId, name, color, createdBy: currentUserId ?? "", createdAt: Date.now(), updatedAt: Date.now() }), `/task-cards/${enc(card.id)}/labels`, "POST", { name, color })} />
                  <Checklists cardId={card.id} details={details} currentUserId={currentUserId ?? ""} change={change} nextOptimisticId={nextOptimisticId} />
                  <CardAttachments cardId={card.id} attachments={details.attachments} token={token} change={change} />
                  <Button variant="ghost" className="self-start text-destructive" onClick={() => setConfirmDelete(true)}>Delete card</Button>
                </>
              )}
            </div>
            <Comments cardId={card.id} details={details} roster={roster} currentUserId={currentUserId ?? ""} change={change} nextOptimisticId={nextOptimisticId} />
          </div>
        )}
      </div>
      <ConfirmDialog open={confirmDelete} title="Delete this card?" description={`"${card.title}" will be permanently deleted.`} confirmLabel="Delete" tone="destructive"
        onClose={() => setConfirmDelete(false)}
        onConfirm={() => { setConfirmDelete(false); void boardStore.deleteCard(card.id).then((done) => done && onClose()); }} />
    </Dialog>
  );
}

function AssigneePicker({ roster, currentUserId, assigneeId, onChoose }: { roster: RosterMember[]; currentUserId: string | null; assigneeId: string | null; onChoose: (id: string | null) => void }) {
  const [query, setQuery] = useState("");
  const [open, setOpen] = useState(false);
  const assignee = assigneeId ? roster.find((m) => m.id === assigneeId) : undefined;
  const matches = roster.filter((m) => `${displayName(m)} ${m.email}`.toLowerCase().includes(query.trim().toLowerCase()));
  const choose = (id: string | null) => {
    setOpen(false);
    if (id !== assigneeId) onChoose(id);
  };
  return (
    <div className="flex flex-col gap-1 text-xs font-medium text-muted-foreground">
      Assignee
      <Popover open={open} onOpenChange={setOpen}>
        <PopoverTrigger asChild>
          <Button variant="outline" size="sm" data-assignee-button="">
            {assigneeId ? (assignee ? `${initials(assignee)} ${displayName(assignee)}` : "Former member") : "Unassigned"}
          </Button>
        </PopoverTrigger>
        <PopoverContent className="w-64 p-2">
          <input autoFocus placeholder="Search members…" aria-label="Search members…" className="mb-2 w-full rounded-md border border-border bg-background px-2 py-1 text-sm" value={query} onChange={(e) => setQuery(e.target.value)} />
          {assigneeId && <button type="button" className="block w-full rounded px-2 py-1 text-left text-sm hover:bg-muted" onClick={() => choose(null)}>Unassign</button>}
          {matches.length === 0 && <p className="px-2 py-1 text-sm text-muted-foreground">No members found.</p>}
          {matches.map((m) => (
            <button key={m.id} type="button" className="flex w-full items-center gap-2 rounded px-2 py-1 text-left text-sm hover:bg-muted" onClick={() => choose(m.id)}>
              <span className="flex size-6 items-center justify-center rounded-full bg-muted text-[10px] font-semibold">{initials(m)}</span>
              <span>{displayName(m)}{m.id === currentUserId ? " (you)" : ""}</span>
              {m.id === assigneeId && <Check className="ml-auto size-4" />}
            </button>
          ))}
        </PopoverContent>
      </Popover>
    </div>
  );
}

function DuePicker({ dueDate, onChoose }: { dueDate: number | null; onChoose: (ms: number | null) => void }) {
  const [open, setOpen] = useState(false);
  const selected = dueDate === null ? undefined : new Date(dueDate);
  return (
    <div className="flex flex-col gap-1 text-xs font-medium text-muted-foreground">
      Due date
      <Popover open={open} onOpenChange={setOpen}>
        <PopoverTrigger asChild>
          <Button variant="outline" size="sm" className={isOverdue(dueDate) ? "text-destructive" : undefined}>{dueDate === null ? "Set due date" : shortDate(dueDate)}</Button>
        </PopoverTrigger>
        <PopoverContent className="p-2">
          <DayPicker mode="single" selected={selected} defaultMonth={selected} onSelect={(day) => {
            setOpen(false);
            if (!day) return;
            const midnight = new Date(day.getFullYear(), day.getMonth(), day.getDate()).getTime();
            if (midnight !== dueDate) onChoose(midnight);
          }} />
          {dueDate !== null && <Button variant="ghost" size="sm" onClick={() => { setOpen(false); onChoose(null); }}>Clear due date</Button>}
        </PopoverContent>
      </Popover>
    </div>
  );
}

function Description({ description, onSave }: { description: string | null; onSave: (html: string | null) => Promise<boolean> }) {
  const [editing, setEditing] = useState(isBlankHtml(description));
  const [saving, setSaving] = useState(false);
  const editor = useRef<MessageRichTextEditorHandle>(null);
  const save = async () => {
    const html = editor.current?.getContent() ?? "";
    const next = isBlankHtml(html) ? null : html;
    if (next === (isBlankHtml(description) ? null : description)) {
      setEditing(isBlankHtml(description));
      return;
    }
    setSaving(true);
    const done = await onSave(next);
    setSaving(false);
    if (done) setEditing(next === null);
  };
  return (
    <div>
      <div className="flex items-center gap-2">
        <h3 className="text-sm font-semibold">Description</h3>
        {!editing && <Button variant="ghost" size="sm" onClick={() => setEditing(true)}>Edit</Button>}
      </div>
      {editing ? (
        <div className="mt-1 flex flex-col gap-2">
          <MessageRichTextEditor ref={editor} placeholder="Add a more detailed description..." content={description ?? ""} surface="composer" submitOnEnter={false} />
          <div className="flex gap-2">
            <Button size="sm" onClick={() => void save()} disabled={saving}>{saving ? "Saving" : "Save"}</Button>
            <Button size="sm" variant="ghost" onClick={() => setEditing(isBlankHtml(description))}>Cancel</Button>
          </div>
        </div>
      ) : (
        <button type="button" className="prose mt-1 w-full text-left text-sm" onClick={() => setEditing(true)} dangerouslySetInnerHTML={{ __html: sanitizeMessageHtml(description ?? "") }} />
      )}
    </div>
  );
}

function Labels({ details, onAdd, onCreate }: { details: CardDetails; onAdd: (labelId: string) => void; onCreate: (name: string, color: string) => Promise<boolean> }) {
  const [name, setName] = useState("");
  const [color, setColor] = useState<string>(LABEL_COLOURS[0]);
  const create = () => {
    const trimmed = name.trim();
    if (!trimmed) return;
    setName("");
    setColor(LABEL_COLOURS[0]);
    void onCreate(trimmed, color);
  };
  return (
    <Popover>
      <PopoverTrigger asChild><Button variant="outline" size="sm" className="self-start">Labels</Button></PopoverTrigger>
      <PopoverContent className="w-64 p-3">
        <p className="mb-1 text-xs font-semibold">Available labels</p>
        {details.availableLabels.length === 0 && <p className="text-sm text-muted-foreground">No labels yet.</p>}
        {details.availableLabels.map((label) => {
          const on = details.labels.some((l) => l.id === label.id);
          return (
            <button key={label.id} type="button" disabled={on || isUnsaved(label.id)} onClick={() => onAdd(label.id)} className="flex w-full items-center gap-2 rounded px-1 py-1 text-left text-sm hover:bg-muted disabled:opacity-60">
              <span className="size-3 rounded-full" style={{ backgroundColor: label.color }} />
              {label.name}
              {on && <Check className="ml-auto size-4" />}
            </button>
          );
        })}
        <input placeholder="New label name" aria-label="New label name" className="mt-2 w-full rounded-md border border-border bg-background px-2 py-1 text-sm" value={name} onChange={(e) => setName(e.target.value)} onKeyDown={(e) => { if (e.key === "Enter") create(); }} />
        <div className="mt-2 flex gap-1">
          {LABEL_COLOURS.map((c) => (
            <button key={c} type="button" aria-label={`Use ${c}`} aria-pressed={c === color} onClick={() => setColor(c)} className={`size-6 rounded-full ${c === color ? "ring-2 ring-foreground" : ""}`} style={{ backgroundColor: c }} />
          ))}
        </div>
        <Button size="sm" className="mt-2" onClick={create}>Create label</Button>
      </PopoverContent>
    </Popover>
  );
}

type Change = ReturnType<typeof useCardDetails>["change"];
type NextId = ReturnType<typeof useCardDetails>["nextOptimisticId"];

function Checklists({ cardId, details, currentUserId, change, nextOptimisticId }: { cardId: string; details: CardDetails; currentUserId: string; change: Change; nextOptimisticId: NextId }) {
  const [adding, setAdding] = useState(false);
  const add = async () => {
    if (adding) return;
    setAdding(true);
    const now = Date.now();
    await change(changes.addChecklist({ id: nextOptimisticId("checklist"), cardId, title: "Checklist", position: 0, createdBy: currentUserId, createdAt: now, updatedAt: now, items: [] }), `/task-cards/${enc(cardId)}/checklists`, "POST", { title: "Checklist" });
    setAdding(false);
  };
  return (
    <div>
      <div className="flex items-center gap-2">
        <h3 className="text-sm font-semibold">Checklists</h3>
        <Button variant="outline" size="sm" onClick={() => void add()} disabled={adding}>
          {adding ? <><Loader2 className="size-4 animate-spin" /> Creating checklist</> : "Add checklist"}
        </Button>
      </div>
      {details.checklists.length === 0 && <p className="text-sm text-muted-foreground">No checklist items yet.</p>}
      {details.checklists.map((checklist) => (
        <ChecklistBlock key={checklist.id} checklist={checklist} currentUserId={currentUserId} change={change} nextOptimisticId={nextOptimisticId} />
      ))}
    </div>
  );
}

function ChecklistBlock({ checklist, currentUserId, change, nextOptimisticId }: { checklist: TaskChecklist; currentUserId: string; change: Change; nextOptimisticId: NextId }) {
  const [text, setText] = useState("");
  const unsaved = isUnsaved(checklist.id);
  const progress = checklistProgress(checklist.items);
  const addItem = () => {
    const trimmed = text.trim();
    if (!trimmed || unsaved) return;
    setText("");
    const now = Date.now();
    void change(changes.addItem(checklist.id, { id: nextOptimisticId("checklist-item"), checklistId: checklist.id, text: trimmed, checked: false, position: 0, createdBy: currentUserId, createdAt: now, updatedAt: now }, now), `/task-checklists/${enc(checklist.id)}/items`, "POST", { text: trimmed });
  };
  return (
    <div className="mt-3 rounded-control border border-border p-3" data-checklist={checklist.title}>
      <div className="flex items-center gap-2">
        <TextField key={checklist.title} label="Checklist title" value={checklist.title} disabled={unsaved} className="flex-1 font-medium" onSave={(title) => void change(changes.renameChecklist(checklist.id, title, Date.now()), `/task-checklists/${enc(checklist.id)}`, "PATCH", { title })} />
        <Button variant="ghost" size="icon-sm" aria-label="Delete checklist" disabled={unsaved} onClick={() => void change(changes.deleteChecklist(checklist.id), `/task-checklists/${enc(checklist.id)}`, "DELETE")}><Trash2 /></Button>
      </div>
      <div className="mt-1 flex items-center gap-2 text-xs">
        <div className="h-1.5 flex-1 rounded bg-muted"><div className="h-1.5 rounded bg-accent" style={{ width: `${progress}%` }} /></div>
        <span data-checklist-progress="">{unsaved ? "Saving" : `${progress}%`}</span>
      </div>
      <ul className="mt-2 flex flex-col gap-1">
        {checklist.items.map((item) => {
          const itemUnsaved = isUnsaved(item.id);
          return (
            <li key={item.id} className="flex items-center gap-2" data-checklist-item={item.text}>
              {itemUnsaved ? <Loader2 aria-label="Saving checklist item" className="size-4 animate-spin" /> : (
                <input type="checkbox" aria-label={item.text} checked={item.checked} onChange={(e) => void change(changes.updateItem(item.id, { checked: e.target.checked }, Date.now()), `/task-checklist-items/${enc(item.id)}`, "PATCH", { checked: e.target.checked })} />
              )}
              <TextField key={item.text} label="Checklist item" value={item.text} disabled={itemUnsaved} className={`flex-1 text-sm ${item.checked ? "line-through text-muted-foreground" : ""}`} onSave={(value) => void change(changes.updateItem(item.id, { text: value }, Date.now()), `/task-checklist-items/${enc(item.id)}`, "PATCH", { text: value })} />
              <Button variant="ghost" size="icon-sm" aria-label="Delete checklist item" disabled={itemUnsaved} onClick={() => void change(changes.deleteItem(item.id), `/task-checklist-items/${enc(item.id)}`, "DELETE")}><X /></Button>
            </li>
          );
        })}
      </ul>
      {unsaved ? <p className="mt-2 text-xs text-muted-foreground">Creating checklist...</p> : (
        <div className="mt-2 flex gap-2">
          <input placeholder="Add an item" aria-label="Add an item" className="flex-1 rounded-md border border-border bg-background px-2 py-1 text-sm" value={text} onChange={(e) => setText(e.target.value)} onKeyDown={(e) => { if (e.key === "Enter") addItem(); }} />
          <Button size="sm" onClick={addItem}>Add</Button>
        </div>
      )}
    </div>
  );
}

function Comments({ cardId, details, roster, currentUserId, change, nextOptimisticId }: { cardId: string; details: CardDetails | null; roster: RosterMember[]; currentUserId: string; change: Change; nextOptimisticId: NextId }) {
  const [showActivity, setShowActivity] = useState(false);
  const [empty, setEmpty] = useState(true);
  const editor = useRef<MessageRichTextEditorHandle>(null);
  const who = (id: string) => roster.find((m) => m.id === id);
  const submit = async () => {
    const html = editor.current?.getContent() ?? "";
    if (isBlankHtml(html)) return;
    editor.current?.setContent("");
    setEmpty(true);
    const now = Date.now();
    const ok = await change(changes.addComment({ id: nextOptimisticId("comment"), cardId, body: html, createdBy: currentUserId, createdAt: now, updatedAt: now }), `/task-cards/${enc(cardId)}/comments`, "POST", { body: html });
    if (!ok) {
      editor.current?.setContent(html);
      setEmpty(false);
    }
  };
  const toggleLabel = showActivity ? "Hide activity details" : "Show activity details";
  return (
    <div className="flex flex-col gap-3">
      <div className="flex items-center gap-2">
        <h3 className="text-sm font-semibold">Comments and activity</h3>
        <Button variant="ghost" size="sm" className="ml-auto" title={toggleLabel} onClick={() => setShowActivity((v) => !v)}>{toggleLabel}</Button>
      </div>
      {!details ? <p className="text-sm text-muted-foreground">Comments and activity will load with card details.</p> : (
        <>
          <MessageRichTextEditor ref={editor} placeholder="Write a comment..." content="" surface="composer" submitOnEnter={false} onChange={(html) => setEmpty(isBlankHtml(html))} />
          <Button size="sm" className="self-start" disabled={empty} onClick={() => void submit()}>Comment</Button>
          <ul className="flex flex-col gap-3">
            {details.comments.map((comment) => {
              const author = who(comment.createdBy);
              return (
                <li key={comment.id} className="text-sm" data-comment="">
                  <div className="flex items-center gap-2">
                    <span className="flex size-6 items-center justify-center rounded-full bg-muted text-[10px] font-semibold">{author ? initials(author) : "?"}</span>
                    <span className="font-medium">{author ? displayName(author) : "Someone"}</span>
                    <span className="text-xs text-muted-foreground">{relativeTime(comment.createdAt)}</span>
                    {!isUnsaved(comment.id) && comment.createdBy === currentUserId && (
                      <Button variant="ghost" size="icon-sm" className="ml-auto" aria-label="Delete comment" onClick={() => void change(changes.deleteComment(comment.id), `/task-card-comments/${enc(comment.id)}`, "DELETE")}><Trash2 /></Button>
                    )}
                  </div>
                  <div className="prose ml-8 text-sm" dangerouslySetInnerHTML={{ __html: sanitizeMessageHtml(comment.body) }} />
                </li>
              );
            })}
            {showActivity && details.activities.map((activity) => {
              const author = who(activity.createdBy);
              return (
                <li key={activity.id} className="text-sm text-muted-foreground" data-activity="">
                  <span className="font-medium text-foreground">{author ? displayName(author) : "Someone"}</span> {activity.message}{" "}
                  <span className="text-xs">{relativeTime(activity.createdAt)}</span>
                </li>
              );
            })}
          </ul>
        </>
      )}
    </div>
  );
}
