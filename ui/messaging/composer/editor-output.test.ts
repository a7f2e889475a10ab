// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { Editor } from "@tiptap/core";
import { buildExtensions, editorHtml, type EditorRuntime } from "./extensions";

function runtime(overrides: Partial<EditorRuntime> = {}): EditorRuntime {
  return {
    members: () => [],
    slashCommands: () => [],
    hasAttachments: () => false,
    submitOnEnter: () => true,
    reportChange: () => undefined,
    popups: { mention: false, slash: false },
    ...overrides,
  };
}

let editors: Editor[] = [];
afterEach(() => {
  for (const editor of editors) editor.destroy();
  editors = [];
});

function editorWith(content: string, rt = runtime()): Editor {
  const element = document.createElement("div");
  document.body.append(element);
  const editor = new Editor({ element, extensions: buildExtensions({ placeholder: () => "Message", runtime: rt, withSlashCommands: true }), content });
  editors.push(editor);
  return editor;
}

describe("the HTML the editor sends", () => {
  it.each([[""], ["<p></p>"], ["<p>x</p>"]])("an emptied document is <p></p> (from %j)", (content) => {
    const editor = editorWith(content);
    editor.commands.clearContent(true);
    expect(editorHtml(editor)).toBe("<p></p>");
  });

  it("a mention is the span the service reads, attributes in order", () => {
    const editor = editorWith("<p></p>");
    editor.commands.insertContent([
      { type: "mention", attrs: { id: "u-jane", label: "Jane Doe", mentionSuggestionChar: "@" } },
      { type: "text", text: " " },
    ]);
    expect(editor.getHTML()).toBe(
      '<p class="m-0 leading-normal"><span data-type="mention" class="mention" data-id="u-jane" data-label="Jane Doe" data-mention-suggestion-char="@">@Jane Doe</span> </p>',
    );
  });

  it.each([
    ["bold", "<p><strong>a</strong></p>", '<p class="m-0 leading-normal"><strong>a</strong></p>'],
    ["inline code", "<p><code>a</code></p>", '<p class="m-0 leading-normal"><code>a</code></p>'],
    ["underline and strike", "<p><u>a</u><s>b</s></p>", '<p class="m-0 leading-normal"><u>a</u><s>b</s></p>'],
    ["a code block with its language", '<pre><code class="language-python">x = 1</code></pre>', '<pre><code class="language-python">x = 1</code></pre>'],
    [
      "a link opens in a new window",
      '<p><a href="https://a.test">a</a></p>',
      '<p class="m-0 leading-normal"><a target="_blank" rel="noopener noreferrer nofollow" class="text-fg underline hover:text-fg-secondary" href="https://a.test">a</a></p>',
    ],
    ["a javascript: link is not kept", '<p><a href="javascript:alert(1)">a</a></p>', '<p class="m-0 leading-normal">a</p>'],
    ["headings are not part of messages", "<h1>a</h1>", '<p class="m-0 leading-normal">a</p>'],
  ])("%s", (_case, input, expected) => {
    expect(editorHtml(editorWith(input))).toBe(expected);
  });
});
