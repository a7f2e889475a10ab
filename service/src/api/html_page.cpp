#include "api/html_page.hpp"

#include "domain/text.hpp"

namespace orbisk::api {
namespace {

constexpr std::string_view kSharedStyle =
    "body{font-family:system-ui,sans-serif;background:#f4f4f5;margin:0;"
    "display:flex;min-height:100vh;align-items:center;justify-content:center}"
    "main{background:#fff;border:1px solid #e4e4e7;border-radius:12px;padding:32px;"
    "box-shadow:0 4px 16px rgba(0,0,0,.06)}h1{font-size:20px}p{color:#52525b}"
    "button{font:inherit;padding:8px 18px;border-radius:8px;border:1px solid #d4d4d8;"
    "background:#fff;cursor:pointer;margin-right:8px}"
    "button.primary{background:#18181b;color:#fff;border-color:#18181b}";

}  // namespace

http::Response html_page(int status, const HtmlPage& page) {
  http::Response r;
  r.status = status;
  r.content_type = "text/html; charset=utf-8";
  // No form-action rule: a page's own form may be answered with a redirect back
  // to the app, which browsers check against form-action too.
  r.headers.emplace_back("Content-Security-Policy",
                         "default-src 'none'; style-src 'unsafe-inline'; frame-ancestors 'none'");
  r.headers.emplace_back("X-Frame-Options", "DENY");
  r.headers.emplace_back("Cache-Control", "no-store");
  // "same-origin", not "no-referrer": under no-referrer a browser names the
  // page's own form posts "Origin: null", which the service refuses.
  r.headers.emplace_back("Referrer-Policy", "same-origin");
  r.body.reserve(kSharedStyle.size() + page.style.size() + page.body.size() + 200);
  r.body += "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>";
  r.body += domain::html_escape(page.title);
  r.body += "</title><style>";
  r.body += kSharedStyle;
  r.body += page.style;
  r.body += "</style></head><body><main>";
  r.body += page.body;
  r.body += "</main></body></html>";
  return r;
}

}  // namespace orbisk::api
