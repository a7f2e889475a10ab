// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { Editor } from "@tiptap/core";
import { buildExtensions, editorHtml, type EditorRuntime } from "./extensions";

// jsdom lays nothing out; the editor scrolls the cursor into view after each change.
Range.prototype.getClientRects ??= () => ({ length: 0, item: () => null, [Symbol.iterator]: [][Symbol.iterator] }) as unknown as DOMRectList;
Range.prototype.getBoundingClientRect ??= () => new DOMRect();

let cleanup: (() => void)[] = [];
afterEach(() => {
  for (const undo of cleanup) undo();
  cleanup = [];
});

function mount(content: string, overrides: Partial<EditorRuntime> = {}) {
  const form = document.createElement("form");
  const element = document.createElement("div");
  form.append(element);
  document.body.append(form);
  const submits = vi.fn((event: Event) => event.preventDefault());
  form.addEventListener("submit", submits);
  const reported: string[] = [];
  const runtime: EditorRuntime = {
    members: () => [{ id: "u-jane", first_name: "Jane", last_name: "Doe", email: "jane@acme.test" }],
    slashCommands: () => [],
    hasAttachments: () => false,
    submitOnEnter: () => true,
    reportChange: (html) => reported.push(html),
    popups: { mention: false, slash: false },
    ...overrides,
  };
  const editor = new Editor({ element, extensions: buildExtensions({ placeholder: () => "Message", runtime, withSlashCommands: false }), content });
  editor.commands.focus("end");
  cleanup.push(() => {
    editor.destroy();
    form.remove();
  });
  return { editor, submits, reported, runtime };
}

function press(editor: Editor, key: string, shiftKey = false) {
  editor.view.dom.dispatchEvent(new KeyboardEvent("keydown", { key, shiftKey, bubbles: true, cancelable: true }));
}

/** The submit is dispatched on the next animation frame. */
async function nextFrame() {
  await new Promise((resolve) => requestAnimationFrame(() => resolve(undefined)));
}

describe("Enter and Shift+Enter", () => {
  it("Enter with text reports the HTML and submits the form", async () => {
    const { editor, submits, reported } = mount("<p>hello</p>");
    press(editor, "Enter");
    await nextFrame();
    expect(submits).toHaveBeenCalledTimes(1);
    expect(reported).toEqual(['<p class="m-0 leading-normal">hello</p>']);
    expect(editorHtml(editor)).toBe('<p class="m-0 leading-normal">hello</p>');
  });

  it("Enter with nothing typed and nothing attached adds a paragraph", async () => {
    const { editor, submits } = mount("<p></p>");
    press(editor, "Enter");
    await nextFrame();
    expect(submits).not.toHaveBeenCalled();
    expect(editor.state.doc.childCount).toBe(2);
  });

  it("Enter with only a pending file submits", async () => {
    const { editor, submits } = mount("<p></p>", { hasAttachments: () => true });
    press(editor, "Enter");
    await nextFrame();
    expect(submits).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["a popup is open", { popups: { mention: true, slash: false } }],
    ["submitting on Enter is off", { submitOnEnter: () => false }],
  ])("Enter does not submit while %s", async (_case, overrides) => {
    const { editor, submits } = mount("<p>hello</p>", overrides);
    press(editor, "Enter");
    await nextFrame();
    expect(submits).not.toHaveBeenCalled();
  });

  it("Shift+Enter splits the paragraph instead of sending", async () => {
    const { editor, submits } = mount("<p>hello</p>");
    press(editor, "Enter", true);
    await nextFrame();
    expect(submits).not.toHaveBeenCalled();
    expect(editor.state.doc.childCount).toBe(2);
  });

  it("Shift+Enter inside a code block adds a line to it", () => {
    const { editor } = mount('<pre><code class="language-python">x = 1</code></pre>');
    press(editor, "Enter", true);
    editor.commands.insertContent("y = 2");
    expect(editorHtml(editor)).toBe('<pre><code class="language-python">x = 1\ny = 2</code></pre><p class="m-0 leading-normal"></p>');
  });

  it.each([
    ["```python", "python"],
    ["```", null],
  ])("Enter on a paragraph holding %j makes a code block", async (fence, language) => {
    const { editor, submits } = mount(`<p>${fence}</p>`);
    press(editor, "Enter");
    await nextFrame();
    expect(submits).not.toHaveBeenCalled();
    expect(editor.state.doc.firstChild?.type.name).toBe("codeBlock");
    expect(editor.state.doc.firstChild?.attrs.language).toBe(language);
    expect(editor.state.doc.firstChild?.textContent).toBe("");
  });
});

describe("pasting plain text", () => {
  function paste(editor: Editor, text: string, types = ["text/plain"]): boolean {
    const event = { clipboardData: { types, getData: (type: string) => (type === "text/plain" ? text : "<p>x</p>") } } as unknown as ClipboardEvent;
    const plugin = editor.state.plugins.find((candidate) => (candidate as unknown as { key: string }).key.startsWith("pasteCode$"));
    const handle = plugin?.props.handlePaste;
    if (!handle) throw new Error("the paste plugin is not installed");
    return handle.call(plugin, editor.view, event, editor.state.doc.slice(0, 0)) === true;
  }

  it.each([
    ["three lines with an indented statement", "function f() {\n  const x = 1;\n}", "javascript"],
    ["a def with an indented body", "def f():\n    return 1", "python"],
  ])("%s becomes one code block", (_case, text, language) => {
    const { editor } = mount("<p></p>");
    expect(paste(editor, text)).toBe(true);
    const block = editor.state.doc.firstChild;
    expect(block?.type.name).toBe("codeBlock");
    expect(block?.attrs.language).toBe(language);
    expect(block?.textContent).toBe(text);
  });

  it.each([
    ["a plain sentence", "Lunch at noon?", ["text/plain"]],
    ["code copied with rich text beside it", "const x = 1;\nlet y = 2;", ["text/plain", "text/html"]],
  ])("%s takes the editor's default path", (_case, text, types) => {
    const { editor } = mount("<p></p>");
    expect(paste(editor, text, types)).toBe(false);
  });
});
