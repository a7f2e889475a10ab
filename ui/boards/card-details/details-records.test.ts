import { describe, expect, it } from "vitest";
import { attachedAtText, changes, checklistProgress, readDetails, shownDetails, type CardDetails, type TaskChecklist, type TaskChecklistItem, type TaskLabel } from "./details-records";

const label = (id: string, name = id): TaskLabel => ({ id, boardId: "b1", name, color: "#0c66e4", createdBy: "u1", createdAt: 1, updatedAt: 1 });
const item = (id: string, checked: boolean, position = 1024): TaskChecklistItem => ({ id, checklistId: "c1", text: id, checked, position, createdBy: "u1", createdAt: 1, updatedAt: 1 });
const checklist = (id: string, extra: Partial<TaskChecklist> = {}): TaskChecklist => ({ id, cardId: "k1", title: "Checklist", position: 1024, createdBy: "u1", createdAt: 100_000, updatedAt: 100_000, items: [], ...extra });
const empty = (extra: Partial<CardDetails> = {}): CardDetails => ({ labels: [], availableLabels: [], checklists: [], attachments: [], comments: [], activities: [], ...extra });

describe("readDetails", () => {
  it.each([null, undefined, "details", 7, []])("refuses %p", (value) => {
    expect(readDetails(value)).toBeNull();
  });

  it("reads attachments with their upload time and drops entries without an id or address", () => {
    const details = readDetails({
      attachments: [
        { id: "a1", key: "k1", url: "http://cdn.test/cdn/k1", name: "plan.pdf", size: 2048, contentType: "application/pdf", createdAt: "2026-03-04T05:06:07Z", uploadedBy: "u1" },
        { key: "k2", url: "http://cdn.test/cdn/k2", name: "no id" },
        "not a record",
      ],
      checklists: [{ id: 5, items: [{ id: "i1", text: "Write", checked: 1 }, { id: "i2", text: "Ship", checked: true }] }],
    });
    expect(details?.attachments).toEqual([
      expect.objectContaining({ id: "a1", name: "plan.pdf", size: 2048, contentType: "application/pdf", uploadedAt: "2026-03-04T05:06:07Z", transcodedUrl: null }),
    ]);
    // Ids are texts; only a literal true ticks an item.
    expect(details?.checklists[0]?.id).toBe("5");
    expect(details?.checklists[0]?.items.map((i) => i.checked)).toEqual([false, true]);
  });
});

describe("checklistProgress", () => {
  it.each([
    { items: [], percent: 0 },
    { items: [item("a", false), item("b", false), item("c", false)], percent: 0 },
    { items: [item("a", true), item("b", false), item("c", false)], percent: 33 },
    { items: [item("a", true), item("b", true), item("c", false)], percent: 67 },
    { items: [item("a", true)], percent: 100 },
  ])("$percent% for $items.length items", ({ items, percent }) => {
    expect(checklistProgress(items)).toBe(percent);
  });
});

describe("optimistic changes", () => {
  it.each([
    { name: "adds a board label", start: empty({ availableLabels: [label("l1")] }), labelId: "l1", labels: ["l1"] },
    { name: "ignores a label the board does not have", start: empty({ availableLabels: [label("l1")] }), labelId: "l9", labels: [] },
    { name: "never adds a label twice", start: empty({ availableLabels: [label("l1")], labels: [label("l1")] }), labelId: "l1", labels: ["l1"] },
  ])("addLabel $name", ({ start, labelId, labels }) => {
    expect(changes.addLabel(labelId)(start).labels.map((l) => l.id)).toEqual(labels);
  });

  it("createLabel puts the new label on the card and on the board", () => {
    const next = changes.createLabel(label("optimistic-label-1-1", "Bug"))(empty({ availableLabels: [label("l1")] }));
    expect(next.labels.map((l) => l.id)).toEqual(["optimistic-label-1-1"]);
    expect(next.availableLabels.map((l) => l.id)).toEqual(["l1", "optimistic-label-1-1"]);
  });

  const fresh = checklist("optimistic-checklist-1", { createdAt: 100_000, position: 0 });
  it.each([
    { name: "first checklist at 1024", existing: [], added: true, position: 1024 },
    { name: "after the highest position", existing: [checklist("c1", { position: 3000, title: "Other" })], added: true, position: 4024 },
    { name: "not when its id is there", existing: [checklist("optimistic-checklist-1", { position: 10 })], added: false, position: 10 },
    { name: "not when the same member saved one 30 s before", existing: [checklist("c1", { createdAt: 70_000 })], added: false, position: 1024 },
    { name: "when the saved one is older than 30 s", existing: [checklist("c1", { createdAt: 69_999 })], added: true, position: 2048 },
    { name: "when another member saved it", existing: [checklist("c1", { createdAt: 99_000, createdBy: "u2" })], added: true, position: 2048 },
    { name: "when the other one is still unsaved", existing: [checklist("optimistic-checklist-0", { createdAt: 99_000 })], added: true, position: 2048 },
  ])("addChecklist: $name", ({ existing, added, position }) => {
    const next = changes.addChecklist(fresh)(empty({ checklists: existing }));
    expect(next.checklists.length).toBe(existing.length + (added ? 1 : 0));
    expect(next.checklists[next.checklists.length - 1]?.position).toBe(position);
  });

  it("addItem goes last in its own checklist and touches only that checklist", () => {
    const start = empty({ checklists: [checklist("c1", { items: [item("i1", false, 5000)] }), checklist("c2")] });
    const next = changes.addItem("c1", item("new", false, 0), 777)(start);
    expect(next.checklists[0]?.items.map((i) => [i.id, i.position])).toEqual([["i1", 5000], ["new", 6024]]);
    expect(next.checklists[0]?.updatedAt).toBe(777);
    expect(next.checklists[1]).toBe(start.checklists[1]);
  });

  it("deleteItem finds the item in whichever checklist holds it", () => {
    const start = empty({ checklists: [checklist("c1", { items: [item("a", false)] }), checklist("c2", { items: [item("b", true), item("c", false)] })] });
    expect(changes.deleteItem("b")(start).checklists.map((c) => c.items.map((i) => i.id))).toEqual([["a"], ["c"]]);
  });

  it("shows every pending change on the last details, in order", () => {
    const last = empty({ availableLabels: [label("l1")] });
    const comment = (id: string) => ({ id, cardId: "k1", body: `<p>${id}</p>`, createdBy: "u1", createdAt: 1, updatedAt: 1 });
    const shown = shownDetails(last, [{ change: changes.addComment(comment("first")) }, { change: changes.addLabel("l1") }, { change: changes.addComment(comment("second")) }]);
    expect(shown.comments.map((c) => c.id)).toEqual(["second", "first"]);
    expect(shown.labels.map((l) => l.id)).toEqual(["l1"]);
    expect(last.comments).toEqual([]);
  });
});

describe("attachedAtText", () => {
  it.each([null, "", "not a date"])("shows nothing for %p", (value) => {
    expect(attachedAtText(value)).toBe("");
  });
  it("names the upload's date", () => {
    expect(attachedAtText("2024-07-09T12:00:00Z")).toMatch(/^Uploaded .*2024/);
  });
});
