/** The task-board endpoints of the chat API, one operation each. */
import { tasksRequest } from "../service/request";
import { isRecord } from "../shared/values";
import { readAll, readBoard, readCard, readList, type TaskBoard, type TaskCard, type TaskList } from "./records";

type Request = <T>(token: string | null | undefined, path: string, options?: { method?: string; body?: unknown }) => Promise<T | undefined>;

export interface CardFieldsPatch {
  title?: string;
  description?: string | null;
  assigneeId?: string | null;
  dueDate?: number | null;
}

function field<T>(answer: unknown, key: string, read: (value: unknown) => T | null): T {
  const value = read(isRecord(answer) ? answer[key] : undefined);
  if (value === null) throw new Error(`The service answered without a ${key}`);
  return value;
}

const enc = encodeURIComponent;

export function createTasksApi(request: Request = tasksRequest) {
  return {
    async listBoards(token: string): Promise<TaskBoard[]> {
      const answer = await request<unknown>(token, "/task-boards");
      return readAll(isRecord(answer) ? answer.boards : undefined, readBoard);
    },
    async createBoard(token: string, name: string): Promise<TaskBoard> {
      return field(await request(token, "/task-boards", { method: "POST", body: { name } }), "board", readBoard);
    },
    async loadBoard(token: string, boardId: string): Promise<{ board: TaskBoard; lists: TaskList[]; cards: TaskCard[] }> {
      const answer = await request<unknown>(token, `/task-boards/${enc(boardId)}`);
      return {
        board: field(answer, "board", readBoard),
        lists: readAll(isRecord(answer) ? answer.lists : undefined, readList),
        cards: readAll(isRecord(answer) ? answer.cards : undefined, readCard),
      };
    },
    async renameBoard(token: string, boardId: string, name: string): Promise<TaskBoard> {
      return field(await request(token, `/task-boards/${enc(boardId)}`, { method: "PATCH", body: { name } }), "board", readBoard);
    },
    async deleteBoard(token: string, boardId: string): Promise<void> {
      await request(token, `/task-boards/${enc(boardId)}`, { method: "DELETE" });
    },
    async createList(token: string, boardId: string, name: string): Promise<TaskList> {
      return field(await request(token, `/task-boards/${enc(boardId)}/lists`, { method: "POST", body: { name } }), "list", readList);
    },
    async updateList(token: string, listId: string, body: { name: string } | { position: number }): Promise<TaskList> {
      return field(await request(token, `/task-lists/${enc(listId)}`, { method: "PATCH", body }), "list", readList);
    },
    async deleteList(token: string, listId: string): Promise<void> {
      await request(token, `/task-lists/${enc(listId)}`, { method: "DELETE" });
    },
    async createCard(token: string, listId: string, body: CardFieldsPatch & { title: string }): Promise<TaskCard> {
      return field(await request(token, `/task-lists/${enc(listId)}/cards`, { method: "POST", body }), "card", readCard);
    },
    async updateCard(token: string, cardId: string, body: CardFieldsPatch): Promise<TaskCard> {
      return field(await request(token, `/task-cards/${enc(cardId)}`, { method: "PATCH", body }), "card", readCard);
    },
    async moveCard(token: string, cardId: string, toListId: string, position: number): Promise<TaskCard> {
      return field(await request(token, `/task-cards/${enc(cardId)}/move`, { method: "POST", body: { toListId, position } }), "card", readCard);
    },
    async deleteCard(token: string, cardId: string): Promise<void> {
      await request(token, `/task-cards/${enc(cardId)}`, { method: "DELETE" });
    },
  };
}

export type TasksApi = ReturnType<typeof createTasksApi>;
