// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from "vitest";
import { sanitizeMessageHtml } from "./sanitize";
import { renderTextBody, textBodyMemo } from "./text-body";

const MENTION =
  '<span data-type="mention" class="mention" data-id="u-1" data-label="Jane Doe" data-mention-suggestion-char="@">@Jane Doe</span>';

describe("the sanitiser's allow-list", () => {
  it.each([
    ["keeps the composer's paragraphs and marks", "<p>a <strong>b</strong> <em>c</em> <s>d</s> <u>e</u> <code>f</code><br></p>", "<p>a <strong>b</strong> <em>c</em> <s>d</s> <u>e</u> <code>f</code><br></p>"],
    ["keeps lists", "<ul><li>a</li></ul><ol><li>b</li></ol>", "<ul><li>a</li></ul><ol><li>b</li></ol>"],
    ["keeps a mention element with its attributes", `<p>${MENTION}</p>`, `<p>${MENTION}</p>`],
    ["keeps a code block's language class", '<pre><code class="language-python">x = 1</code></pre>', '<pre><code class="language-python">x = 1</code></pre>'],
    ["drops other classes on code", '<pre><code class="evil language-">x</code></pre>', "<pre><code>x</code></pre>"],
    [
      "keeps only the composer's classes on links (no page-covering layout classes)",
      '<a class="fixed inset-0 z-50 underline" href="https://a.test/">x</a>',
      '<a class="underline" href="https://a.test/" target="_blank" rel="noopener noreferrer nofollow">x</a>',
    ],
    ["keeps only mention and colouring classes on spans", '<span class="mention hidden absolute">@a</span><span class="hljs-title function_">f</span>', '<span class="mention">@a</span><span class="hljs-title function_">f</span>'],
    ["a span with no allowed class loses the attribute", '<span class="sr-only">hidden</span>', "<span>hidden</span>"],
    ["drops the paragraph's class and style", '<p class="m-0" style="color:red">x</p>', "<p>x</p>"],
    ["removes script with its content", "<p>a</p><script>alert(1)</script>", "<p>a</p>"],
    ["removes style with its content", "<style>p{}</style><p>a</p>", "<p>a</p>"],
    ["unwraps unknown elements keeping their text", "<div><h1>Title</h1><blockquote>q</blockquote></div>", "Titleq"],
    ["drops event handlers", '<p onclick="alert(1)">x</p>', "<p>x</p>"],
    ["drops unknown span attributes", '<span data-type="mention" data-x="1" title="t">x</span>', '<span data-type="mention">x</span>'],
    ["drops attributes that belong to other elements", '<p data-id="1" href="http://a.test">x</p>', "<p>x</p>"],
    ["keeps an https link and forces a new window", '<a href="https://a.test/x">x</a>', '<a href="https://a.test/x" target="_blank" rel="noopener noreferrer nofollow">x</a>'],
    ["keeps a mailto link", '<a href="mailto:a@b.test">m</a>', '<a href="mailto:a@b.test" target="_blank" rel="noopener noreferrer nofollow">m</a>'],
    ["a javascript: link loses its address", '<a href="javascript:alert(1)">x</a>', "<a>x</a>"],
    ["a data: link loses its address", '<a href="data:text/html,<script>alert(1)</script>">x</a>', "<a>x</a>"],
    ["an ftp link loses its address", '<a href="ftp://a.test/">x</a>', "<a>x</a>"],
    ["a relative link loses its address", '<a href="/logout">x</a>', "<a>x</a>"],
    ["an obfuscated javascript: link loses its address", '<a href="jav&#x09;ascript:alert(1)">x</a>', "<a>x</a>"],
  ])("%s", (_case, input, expected) => {
    expect(sanitizeMessageHtml(input)).toBe(expected);
  });
});

describe("the text body pipeline", () => {
  beforeEach(() => textBodyMemo.clear());

  it.each([
    ["a word in double backticks becomes inline code", "<p>run ``make`` now</p>", "<p>run <code>make</code> now</p>"],
    ["single backticks stay literal", "<p>run `make` now</p>", "<p>run `make` now</p>"],
    ["triple backticks stay literal", "<p>```x```</p>", "<p>```x```</p>"],
    ["empty double-backtick pair stays literal", "<p>a ```` b</p>", "<p>a ```` b</p>"],
    ["two spans in one text", "<p>``a`` and ``b``</p>", "<p><code>a</code> and <code>b</code></p>"],
    ["an unmatched pair stays literal", "<p>``open only</p>", "<p>``open only</p>"],
    ["backticks inside code are left alone", "<p><code>``x``</code></p>", "<p><code>``x``</code></p>"],
    ["a span cannot cross a line break", "<p>``a<br>b``</p>", "<p>``a<br>b``</p>"],
    ["markup inside backticks is text, never HTML", "<p>``&lt;img src=x onerror=alert(1)&gt;``</p>", "<p><code>&lt;img src=x onerror=alert(1)&gt;</code></p>"],
  ])("%s", (_case, input, expected) => {
    expect(renderTextBody(input)).toBe(expected);
  });

  it("colours a code block in a known language", () => {
    const html = renderTextBody('<pre><code class="language-python">def f():\n    return "x"</code></pre>');
    const doc = new DOMParser().parseFromString(html, "text/html");
    expect(doc.querySelector("pre code .hljs-keyword")?.textContent).toBe("def");
    expect(doc.querySelector("pre code .hljs-string")?.textContent).toBe('"x"');
    expect(doc.querySelector("pre code")?.textContent).toBe('def f():\n    return "x"');
  });

  it.each([["shell"], ["sh"], ["html"], ["xml"], ["kotlin"], ["cpp"]])("knows the alias %s", (language) => {
    const html = renderTextBody(`<pre><code class="language-${language}">echo "a" &lt;b&gt; fun main() {}</code></pre>`);
    expect(html).toContain("hljs-");
  });

  it.each([["null"], ["js"], ["brainfuck"]])("leaves a block in %s uncoloured", (language) => {
    const html = renderTextBody(`<pre><code class="language-${language}">const a = "b";</code></pre>`);
    expect(html).toBe(`<pre><code class="language-${language}">const a = "b";</code></pre>`);
  });

  it("memoises by text and drops the oldest entry past 200", () => {
    for (let i = 0; i < 201; i += 1) renderTextBody(`<p>m${i}</p>`);
    expect(textBodyMemo.size).toBe(200);
    expect(textBodyMemo.has("<p>m0</p>")).toBe(false);
    expect(textBodyMemo.has("<p>m1</p>")).toBe(true);
    const hits = textBodyMemo.hits;
    renderTextBody("<p>m200</p>");
    expect(textBodyMemo.hits).toBe(hits + 1);
  });
});
