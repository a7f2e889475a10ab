/**
 * Task boards in Chromium against the real service, with two members in two
 * browsers on the same board, dragging with real pointer events: a card
 * dragged to another list moves in the other member's window live; both
 * members drop a card into the same gap at the same moment and both windows
 * end with the same order, the service's, with both cards in that gap; a
 * checklist item ticked by one shows ticked for the other; a file attached to
 * a card by one shows on the card for the other.
 */
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { Locator, Page } from "playwright-core";
import { launchChromium, type LaunchedBrowser } from "./support/browser";
import { apiSignIn, DEMO, SAM, signInPage, type ApiSession } from "./support/chat-session";
import { startE2eService, type E2eService } from "./support/service";

let service: E2eService;
let demo: ApiSession;
const browsers: LaunchedBrowser[] = [];
const pageErrors: string[] = [];

interface CardRecord {
  id: string;
  listId: string;
  title: string;
  position: number;
}

function chat<T>(path: string, body?: unknown, method?: string): Promise<T> {
  return service.api<T>(`/chat${path}`, { token: demo.token, body, method });
}

/** A board made through the API: list name → card titles, in order. */
async function makeBoard(name: string, lists: Record<string, string[]>): Promise<{ id: string; cards: Record<string, string> }> {
  const { board } = await chat<{ board: { id: string } }>("/task-boards", { name });
  const cards: Record<string, string> = {};
  for (const [listName, titles] of Object.entries(lists)) {
    const { list } = await chat<{ list: { id: string } }>(`/task-boards/${board.id}/lists`, { name: listName });
    for (const title of titles) {
      const { card } = await chat<{ card: { id: string } }>(`/task-lists/${list.id}/cards`, { title });
      cards[title] = card.id;
    }
  }
  return { id: board.id, cards };
}

/** The service's order of a list's cards. */
async function serviceTitles(boardId: string, listName: string): Promise<string[]> {
  const loaded = await chat<{ lists: { id: string; name: string }[]; cards: CardRecord[] }>(`/task-boards/${boardId}`);
  const list = loaded.lists.find((l) => l.name === listName);
  return loaded.cards
    .filter((c) => c.listId === list?.id)
    .sort((a, b) => a.position - b.position || (a.id < b.id ? -1 : 1))
    .map((c) => c.title);
}

async function memberPage(user: { email: string; password: string }): Promise<Page> {
  const browser = await launchChromium();
  browsers.push(browser);
  const page = await signInPage(browser.context, service, user);
  page.on("pageerror", (error) => pageErrors.push(`${user.email}: ${error.message}`));
  return page;
}

async function openBoard(page: Page, boardId: string, name: string): Promise<void> {
  await page.goto(`${service.uiUrl}/?view=tasks&boardId=${boardId}`);
  await page.locator(`[data-board-screen="${name}"] [data-card]`).first().waitFor();
}

function shownTitles(page: Page, listName: string): Promise<string[]> {
  return page.locator(`[data-list="${listName}"] [data-card]`).evaluateAll((cards) => cards.map((c) => c.getAttribute("data-card") ?? ""));
}

const cardOf = (page: Page, title: string): Locator => page.locator(`[data-card="${title}"]`);

/**
 * Presses on a card 4 px below its top edge and carries it with intermediate
 * moves (past the 4-pixel start distance): sideways at its own height first,
 * then to nine tenths down the target card, so the dragged card's top edge
 * is below the target's middle. The hover preview can shift the target, so
 * the pointer follows it as a person would until it stays put. The button
 * stays down: `release` drops the card.
 */
async function carry(page: Page, title: string, onto: string): Promise<{ release: () => Promise<void> }> {
  const from = await cardOf(page, title).boundingBox();
  const first = await cardOf(page, onto).boundingBox();
  if (!from || !first) throw new Error(`cards "${title}" or "${onto}" are not on screen`);
  const start = { x: from.x + from.width / 2, y: from.y + 4 };
  await page.mouse.move(start.x, start.y);
  await page.mouse.down();
  await page.mouse.move(start.x + 2, start.y + 2);
  await page.mouse.move(start.x + 8, start.y + 4);
  await page.mouse.move(first.x + first.width / 2, start.y, { steps: 10 });
  let aim = { x: first.x + first.width / 2, y: start.y };
  for (let attempt = 0; attempt < 6; attempt++) {
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    const box = await cardOf(page, onto).boundingBox();
    if (!box) throw new Error(`card "${onto}" left the screen`);
    const next = { x: box.x + box.width / 2, y: box.y + box.height * 0.9 };
    if (Math.abs(next.x - aim.x) < 1 && Math.abs(next.y - aim.y) < 1) break;
    await page.mouse.move(next.x, next.y, { steps: 6 });
    aim = next;
  }
  return { release: () => page.mouse.up() };
}

beforeAll(async () => {
  service = await startE2eService();
  demo = await apiSignIn(service, DEMO);
});
afterAll(async () => {
  for (const browser of browsers) await browser.close();
  await service?.stop();
});
afterEach(() => {
  expect(pageErrors).toEqual([]);
});

describe("task boards with two members", () => {
  let owner: Page;
  let mate: Page;
  beforeAll(async () => {
    owner = await memberPage(DEMO);
    mate = await memberPage(SAM);
  });

  it("moves a dragged card to another list for the other member live", async () => {
    const board = await makeBoard("Launch", { "To do": ["Alpha", "Bravo"], Doing: ["Delta", "Echo"] });
    await openBoard(owner, board.id, "Launch");
    await openBoard(mate, board.id, "Launch");

    const drag = await carry(owner, "Alpha", "Echo");
    // The card shows in the hovered list while it is carried, and lands where it shows.
    await expect.poll(() => shownTitles(owner, "Doing")).toContain("Alpha");
    const previewed = await shownTitles(owner, "Doing");
    await drag.release();

    await expect.poll(() => serviceTitles(board.id, "Doing")).toEqual(previewed);
    expect([...previewed].sort()).toEqual(["Alpha", "Delta", "Echo"]);
    for (const page of [owner, mate]) {
      await expect.poll(() => shownTitles(page, "Doing")).toEqual(previewed);
      await expect.poll(() => shownTitles(page, "To do")).toEqual(["Bravo"]);
    }
  });

  it("carries a card to another list from the keyboard, and puts it back on Escape", async () => {
    const board = await makeBoard("Keys", { Backlog: ["One", "Two"], Next: ["Three"] });
    await openBoard(owner, board.id, "Keys");

    await cardOf(owner, "One").focus();
    await owner.keyboard.press("Space");
    await owner.locator('[data-card="One"][aria-pressed="true"]').waitFor();
    await owner.keyboard.press("ArrowRight");
    await expect.poll(() => shownTitles(owner, "Next")).toContain("One");
    await owner.keyboard.press("Space");
    await expect.poll(() => serviceTitles(board.id, "Backlog")).toEqual(["Two"]);
    const landed = await serviceTitles(board.id, "Next");
    expect([...landed].sort()).toEqual(["One", "Three"]);
    await expect.poll(() => shownTitles(owner, "Next")).toEqual(landed);

    await cardOf(owner, "Two").focus();
    await owner.keyboard.press("Enter");
    await owner.locator('[data-card="Two"][aria-pressed="true"]').waitFor();
    await owner.keyboard.press("ArrowRight");
    await expect.poll(() => shownTitles(owner, "Next")).toContain("Two");
    await owner.keyboard.press("Escape");
    await expect.poll(() => shownTitles(owner, "Backlog")).toEqual(["Two"]);
    await expect.poll(() => shownTitles(owner, "Next")).toEqual(landed);
    expect(await serviceTitles(board.id, "Backlog")).toEqual(["Two"]);
  });

  it("keeps one order for both members when both drop into the same gap at once", async () => {
    const board = await makeBoard("Sprint", { Inbox: ["Fix login", "Write docs"], Queue: ["Top", "Bottom"] });
    await openBoard(owner, board.id, "Sprint");
    await openBoard(mate, board.id, "Sprint");

    const ownerDrag = await carry(owner, "Fix login", "Top");
    const mateDrag = await carry(mate, "Write docs", "Top");
    await Promise.all([ownerDrag.release(), mateDrag.release()]);

    // Both land between Top and Bottom, in the order the service took them.
    await expect.poll(async () => (await serviceTitles(board.id, "Queue")).length).toBe(4);
    const order = await serviceTitles(board.id, "Queue");
    expect(order[0]).toBe("Top");
    expect(order[3]).toBe("Bottom");
    expect([...order.slice(1, 3)].sort()).toEqual(["Fix login", "Write docs"]);
    for (const page of [owner, mate]) {
      await expect.poll(() => shownTitles(page, "Queue")).toEqual(order);
      await expect.poll(() => shownTitles(page, "Inbox")).toEqual([]);
    }
  });

  it("shows a checklist item ticked by one member ticked for the other", async () => {
    const board = await makeBoard("Release", { Doing: ["Ship notes"] });
    const card = board.cards["Ship notes"];
    const added = await chat<{ details: { checklists: { id: string }[] } }>(`/task-cards/${card}/checklists`, { title: "Checklist" });
    const checklist = added.details.checklists[0]?.id;
    await chat(`/task-checklists/${checklist}/items`, { text: "Proofread" });
    await chat(`/task-checklists/${checklist}/items`, { text: "Publish" });

    const dialogs: Locator[] = [];
    for (const page of [owner, mate]) {
      await openBoard(page, board.id, "Release");
      await cardOf(page, "Ship notes").click();
      const dialog = page.getByRole("dialog", { name: "Card details" });
      await dialog.getByRole("checkbox", { name: "Proofread" }).waitFor();
      dialogs.push(dialog);
    }
    const [mine, theirs] = dialogs as [Locator, Locator];
    await mine.getByRole("checkbox", { name: "Proofread" }).check();

    await expect.poll(() => theirs.getByRole("checkbox", { name: "Proofread" }).isChecked()).toBe(true);
    expect(await theirs.getByRole("checkbox", { name: "Publish" }).isChecked()).toBe(false);
    await expect.poll(() => theirs.locator("[data-checklist-progress]").textContent()).toBe("50%");
    await expect.poll(() => mine.locator("[data-checklist-progress]").textContent()).toBe("50%");
  });

  it("shows a file attached to a card by one member on the other member's card", async () => {
    const board = await makeBoard("Assets", { Doing: ["Logo"] });
    const dialogs: Locator[] = [];
    for (const page of [owner, mate]) {
      await openBoard(page, board.id, "Assets");
      await cardOf(page, "Logo").click();
      const dialog = page.getByRole("dialog", { name: "Card details" });
      await dialog.getByText("No attachments yet.").waitFor();
      dialogs.push(dialog);
    }
    const [mine, theirs] = dialogs as [Locator, Locator];
    await mine.locator("[data-card-file-picker]").setInputFiles({ name: "brief.txt", mimeType: "text/plain", buffer: Buffer.from("the brief") });
    await mine.locator('[data-pending-file="idle"]').waitFor();
    await mine.getByRole("button", { name: "Upload", exact: true }).click();

    for (const dialog of [mine, theirs]) {
      await dialog.locator('[data-card-attachment="brief.txt"]').waitFor();
    }
    await expect.poll(() => mine.locator("[data-pending-file]").count()).toBe(0);
    const href = await theirs.locator('[data-card-attachment="brief.txt"] a[download]').getAttribute("href");
    expect(href).toBeTruthy();
    const served = await fetch(href ?? "");
    expect(await served.text()).toBe("the brief");

    await theirs.getByRole("button", { name: "Remove attachment" }).click();
    for (const dialog of [mine, theirs]) {
      await dialog.getByText("No attachments yet.").waitFor();
    }
    expect((await fetch(href ?? "")).status).toBe(404);
  });
});
