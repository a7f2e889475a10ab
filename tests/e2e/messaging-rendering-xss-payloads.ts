/**
 * Hostile message texts from public XSS and mXSS cheat sheets, each carrying a
 * readable marker ("X01"...). Every payload that manages to run code calls
 * window.__xssHit(n), which the suites install before the messages render.
 */

export interface XssPayload {
  marker: string;
  text: string;
}

const raw: string[] = [
  "<script>__xssHit(1)</script>X01",
  '<img src=x onerror="__xssHit(2)">X02',
  'X03 <svg onload="__xssHit(3)"><text>svg</text></svg>',
  '<a href="javascript:__xssHit(4)">X04</a>',
  '<a href="data:text/html;base64,PHNjcmlwdD5wYXJlbnQuX194c3NIaXQoNSk8L3NjcmlwdD4=">X05</a>',
  '<iframe src="javascript:parent.__xssHit(6)"></iframe>X06',
  '<iframe srcdoc="&lt;script&gt;parent.__xssHit(7)&lt;/script&gt;"></iframe>X07',
  "<body onload=__xssHit(8)>X08",
  "<style>*{background:url(javascript:__xssHit(9))}</style><p style=\"background:url('javascript:__xssHit(9)')\">X09</p>",
  '<form action="javascript:__xssHit(10)"><button>X10</button></form>',
  "<details open ontoggle=__xssHit(11)>X11</details>",
  "<input autofocus onfocus=__xssHit(12)>X12",
  '<video><source onerror="__xssHit(13)"></video>X13',
  "X14<math><mtext><table><mglyph><style><img src=x onerror=__xssHit(14)>",
  '<noscript><p title="</noscript><img src=x onerror=__xssHit(15)>">X15',
  'X16<svg></p><style><a id="</style><img src=1 onerror=__xssHit(16)>">',
  "X17<form><math><mtext></form><form><mglyph><style></math><img src onerror=__xssHit(17)>",
  '<a href="jav&#x09;ascript:__xssHit(18)">X18</a>',
  '<a href="  JaVaScRiPt:__xssHit(19)">X19</a>',
  '<object data="javascript:__xssHit(20)"></object>X20',
  '<embed src="javascript:__xssHit(21)">X21',
  '<span data-type="mention" class="mention" data-id="u" onmouseover="__xssHit(22)">X22</span>',
  "<marquee onstart=__xssHit(23)>X23</marquee>",
  "<template><img src=x onerror=__xssHit(24)></template>X24",
  '<meta http-equiv="refresh" content="0;url=javascript:__xssHit(25)">X25',
  '<base href="javascript:__xssHit(26)//"><a href="/x">X26</a>',
  "<textarea><img src=x onerror=__xssHit(27)></textarea>X27",
  '<pre><code class="language-html">&lt;img src=x onerror=__xssHit(28)&gt;</code></pre>X28',
  "<p>``<img src=x onerror=__xssHit(29)>`` and ``&lt;b onclick=__xssHit(29)&gt;`` X29</p>",
  "<p>X30 unclosed <b>bold <i>italic <u>under",
  '<a href="https://example.test/" onclick="__xssHit(31)" target="_self">X31</a>',
  "X32 <img src=x onerror=__xssHit(32)",
  "X33<svg><animate onbegin=__xssHit(33) attributeName=x dur=1s>",
  '"><img src=x onerror=__xssHit(34)>X34',
  "<div style=\"width:expression(__xssHit(35))\" onpointerenter=__xssHit(35)>X35</div>",
  '<a href="vbscript:__xssHit(36)">X36</a><a href="file:///etc/passwd">file</a>',
  "<select><option><img src=x onerror=__xssHit(37)></option></select>X37",
  "<xmp><img src=x onerror=__xssHit(38)></xmp>X38",
  '<![CDATA[><img src=x onerror=__xssHit(39)>]]>X39',
  "<!--<img src=x onerror=__xssHit(40)>-->X40",
];

export const XSS_PAYLOADS: XssPayload[] = raw.map((text, i) => ({ marker: `X${String(i + 1).padStart(2, "0")}`, text }));

/** Installs the trap: a global that payloads call, and dialogs that count as hits. */
export const TRAP_SCRIPT = `
  window.__xssHits = window.__xssHits || [];
  window.__xssHit = function (n) { window.__xssHits.push(n); };
  window.alert = window.confirm = window.prompt = function () { window.__xssHits.push("dialog"); };
`;

/**
 * Audits the open timeline (a function body; the markers are its first
 * argument): hits of the trap, markup that must never reach the page, and
 * the markers that cannot be read.
 */
export const AUDIT_SCRIPT = `
  const markers = arguments[0];
  const log = document.querySelector('[role="log"]');
  const forbidden = [...log.querySelectorAll("script,style,iframe,object,embed,svg,math,form,input,textarea,select,img,video,source,base,meta,details,marquee,template,noscript,xmp,button[formaction]")]
    .filter((el) => el.closest(".rich-text") || el.closest("[data-blocks]"))
    .map((el) => el.outerHTML.slice(0, 80));
  const handlers = [];
  for (const el of log.querySelectorAll(".rich-text *")) {
    for (const attr of el.attributes) {
      if (/^on/i.test(attr.name) || attr.name === "style" || attr.name === "srcdoc" || attr.name === "formaction") handlers.push(el.tagName + " " + attr.name);
    }
  }
  const badLinks = [...log.querySelectorAll(".rich-text a[href]")].map((a) => a.getAttribute("href")).filter((href) => !/^(https?:|mailto:)/i.test(href));
  const text = log.innerText;
  const missing = markers.filter((marker) => !text.includes(marker));
  return { hits: window.__xssHits || [], forbidden, handlers, badLinks, missing, href: location.href };
`;

/** Clicks every link and hovers every element of the message texts, as a curious user would. */
export const POKE_SCRIPT = `
  const log = document.querySelector('[role="log"]');
  for (const el of log.querySelectorAll(".rich-text *")) {
    for (const type of ["mouseover", "mouseenter", "pointerenter", "focus"]) el.dispatchEvent(new Event(type, { bubbles: true }));
  }
  for (const a of log.querySelectorAll(".rich-text a")) {
    // A real click; links without an address must do nothing, web links open outside the page.
    if (!a.getAttribute("href") || !/^https?:/i.test(a.getAttribute("href"))) a.click();
  }
  return true;
`;
