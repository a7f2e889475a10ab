import { describe, expect, it } from "vitest";
import { inlineStylesheets } from "./inline-style";

const files: Record<string, string> = {
  "/assets/index-abc.css": "body{margin:0}",
  "/assets/odd.css": "a{}</style><script>alert(1)</script>",
  "/assets/fonts.css": '@font-face{src:url(/assets/a.woff2)}b{background:url("data:image/png;base64,AA")}i{mask:url(#m)}',
  "/assets/relative.css": "@font-face{src:url(./a.woff2)}",
  "/assets/import.css": '@import "theme.css";',
};
const read = (href: string) => files[href];

describe("inlineStylesheets", () => {
  it.each([
    [
      "the build's stylesheet link becomes a style element",
      '<head><link rel="stylesheet" crossorigin href="/assets/index-abc.css"></head>',
      "<head><style>body{margin:0}</style></head>",
    ],
    [
      "attributes in another order, single quotes",
      "<link href='/assets/index-abc.css' rel='stylesheet'/>",
      "<style>body{margin:0}</style>",
    ],
    ["a stylesheet the build does not hold stays linked", '<link rel="stylesheet" href="https://cdn.example/x.css">', '<link rel="stylesheet" href="https://cdn.example/x.css">'],
    ["a stylesheet that would close the style element stays linked", '<link rel="stylesheet" href="/assets/odd.css">', '<link rel="stylesheet" href="/assets/odd.css">'],
    ["rooted, data and fragment addresses are kept as they are", '<link rel="stylesheet" href="/assets/fonts.css">', `<style>${files["/assets/fonts.css"]}</style>`],
    ["a stylesheet with a relative url() stays linked", '<link rel="stylesheet" href="/assets/relative.css">', '<link rel="stylesheet" href="/assets/relative.css">'],
    ["a stylesheet with a relative @import stays linked", '<link rel="stylesheet" href="/assets/import.css">', '<link rel="stylesheet" href="/assets/import.css">'],
    ["other links stay", '<link rel="icon" href="/assets/index-abc.css" /><link rel="preload" href="/assets/index-abc.css">', '<link rel="icon" href="/assets/index-abc.css" /><link rel="preload" href="/assets/index-abc.css">'],
  ])("%s", (_case, html, expected) => {
    expect(inlineStylesheets(html, read)).toBe(expected);
  });
});
