/** The tasks view: the boards gallery, or the open board (`boardId` in the address). */
import { useEffect, useState } from "react";
import { useSidebarData } from "../app/sidebar-data";
import { Button } from "../components/button";
import { Dialog } from "../components/dialog";
import { Input } from "../components/input";
import { BoardScreen } from "./board-screen";
import { boardStore, onRealtimeReconnect, useBoardStore } from "./board-store-instance";
import { shortDate } from "./roster";

export function MutationBanner() {
  const error = useBoardStore((s) => s.mutationError);
  if (!error) return null;
  return (
    <div role="alert" className="mx-4 mt-3 flex items-center justify-between rounded-control border border-destructive/40 bg-destructive/10 px-3 py-2 text-sm text-destructive">
      <span>{error}</span>
      <Button variant="ghost" size="sm" onClick={() => boardStore.clearMutationError()}>Dismiss error</Button>
    </div>
  );
}

export function TasksView() {
  const { token, currentUserId, workspaceId, boardId, navigate } = useSidebarData();
  const sessionKey = `${token ?? ""}|${workspaceId ?? ""}`;
  const storeKey = useBoardStore((s) => s.sessionKey);

  // A new session or workspace starts from an empty store.
  useEffect(() => {
    boardStore.setSession(token, currentUserId, sessionKey);
  }, [token, currentUserId, sessionKey]);

  const ready = storeKey === sessionKey && Boolean(token);
  useEffect(() => {
    if (!ready) return;
    const reload = () => {
      void boardStore.loadBoards();
      if (boardId) void boardStore.loadBoard(boardId);
    };
    reload();
    window.addEventListener("focus", reload);
    const stop = onRealtimeReconnect(reload);
    return () => {
      window.removeEventListener("focus", reload);
      stop();
    };
  }, [ready, boardId]);

  if (!ready) return null;
  return boardId ? (
    <BoardScreen boardId={boardId} onBack={() => navigate({ kind: "tasks" })} />
  ) : (
    <BoardsGallery onOpen={(id) => navigate({ kind: "board", boardId: id })} />
  );
}

function BoardsGallery({ onOpen }: { onOpen: (boardId: string) => void }) {
  const order = useBoardStore((s) => s.boardOrder);
  const map = useBoardStore((s) => s.boards);
  const boards = order.flatMap((id) => (map[id] ? [map[id]] : []));
  const loaded = useBoardStore((s) => s.boardsLoaded);
  const error = useBoardStore((s) => s.boardsError);
  const [creating, setCreating] = useState(false);
  return (
    <section className="flex h-full flex-col overflow-auto" data-boards-gallery="">
      <header className="flex items-center gap-3 border-b border-border px-6 py-4">
        <h1 className="text-lg font-semibold">Tasks</h1>
        {boards.length > 0 && <span className="text-sm text-muted-foreground">{boards.length}</span>}
        <Button className="ml-auto" onClick={() => setCreating(true)}>New board</Button>
      </header>
      <MutationBanner />
      <div className="p-6">
        {!loaded && !error ? (
          <div className="grid grid-cols-[repeat(auto-fill,minmax(14rem,1fr))] gap-4" aria-busy="true">
            {Array.from({ length: 6 }, (_, i) => <div key={i} className="h-24 animate-pulse rounded-control bg-muted" />)}
          </div>
        ) : error && !loaded ? (
          <div role="alert" className="flex items-center gap-3 text-sm">
            <span>{error}</span>
            <Button variant="outline" size="sm" onClick={() => void boardStore.loadBoards()}>Retry</Button>
          </div>
        ) : boards.length === 0 ? (
          <div className="mx-auto mt-16 max-w-md text-center">
            <h2 className="text-base font-semibold">No boards yet</h2>
            <p className="mt-2 text-sm text-muted-foreground">Create a board to organize work into lists and cards, Trello-style.</p>
            <Button className="mt-4" onClick={() => setCreating(true)}>Create board</Button>
          </div>
        ) : (
          <ul className="grid grid-cols-[repeat(auto-fill,minmax(14rem,1fr))] gap-4">
            {boards.map((board) => (
              <li key={board.id}>
                <button type="button" data-board-tile={board.name} onClick={() => onOpen(board.id)} className="flex h-24 w-full flex-col justify-between rounded-control border border-border bg-surface-raised p-4 text-left hover:border-accent">
                  <span className="font-medium">{board.name}</span>
                  <span className="text-xs text-muted-foreground">Created {shortDate(board.createdAt)}</span>
                </button>
              </li>
            ))}
            <li>
              <button type="button" onClick={() => setCreating(true)} className="flex h-24 w-full items-center justify-center rounded-control border border-dashed border-border text-sm text-muted-foreground hover:border-accent">
                New board
              </button>
            </li>
          </ul>
        )}
      </div>
      <CreateBoardDialog open={creating} onClose={() => setCreating(false)} onCreated={onOpen} />
    </section>
  );
}

/** The board-name rule of the create dialog: an error text, or null when the name may be sent. */
export function boardNameProblem(name: string): string | null {
  const trimmed = name.trim();
  if (!trimmed) return "Board name is required";
  if ([...trimmed].length > 120) return "Board name is too long";
  return null;
}

function CreateBoardDialog({ open, onClose, onCreated }: { open: boolean; onClose: () => void; onCreated: (id: string) => void }) {
  const [name, setName] = useState("");
  const [problem, setProblem] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const submit = async () => {
    const found = boardNameProblem(name);
    setProblem(found);
    if (found || busy) return;
    setBusy(true);
    const board = await boardStore.createBoard(name.trim());
    setBusy(false);
    if (board) {
      setName("");
      onClose();
      onCreated(board.id);
    }
  };
  return (
    <Dialog
      open={open}
      onOpenChange={(next) => (!next ? onClose() : undefined)}
      title="Create board"
      description="Boards hold lists of cards your whole workspace can see."
      locked={busy}
      footer={
        <>
          <Button variant="outline" onClick={onClose} disabled={busy}>Cancel</Button>
          <Button onClick={() => void submit()} disabled={busy}>{busy ? "Creating…" : "Create board"}</Button>
        </>
      }
    >
      <form onSubmit={(event) => { event.preventDefault(); void submit(); }}>
        <Input autoFocus placeholder="Board name" value={name} onChange={(event) => setName(event.target.value)} invalid={Boolean(problem)} aria-label="Board name" />
        {problem && <p role="alert" className="mt-2 text-sm text-destructive">{problem}</p>}
      </form>
    </Dialog>
  );
}
