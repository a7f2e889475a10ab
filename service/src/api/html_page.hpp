#pragma once
// The small stand-alone HTML pages the service shows in a browser (the hosted
// checkout, the development consent pages): one card in the middle of the page,
// no scripts, no outside resources, never framed and never cached.
#include <string>
#include <string_view>

#include "http/types.hpp"

namespace orbisk::api {

struct HtmlPage {
  // Plain text: escaped here.
  std::string_view title;
  // Markup inside the card. Every text from outside the service in it must already
  // have gone through domain::html_escape.
  std::string body;
  // Rules of the page's own elements after the shared ones (the card's width,
  // the look of its main button).
  std::string_view style;
};

http::Response html_page(int status, const HtmlPage& page);

}  // namespace orbisk::api
