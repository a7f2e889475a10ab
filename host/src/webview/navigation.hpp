// Where the window's web view may go. The main view stays on the private
// origin; frames inside it may show web pages; mail and telephone links are
// never loaded in the view but handed to the desktop.
#pragma once

#include <string_view>

namespace orbisk {

enum class NavigationKind {
  App,       // the interface's own origin
  Web,       // http(s), and what frames show inline (about:blank, data:, blob:)
  External,  // mailto: and tel:, for the desktop's handlers
  Refused,   // anything else (file:, the local-file scheme, javascript:, unknown schemes)
};

NavigationKind classify_navigation(std::string_view uri);

// True for an address of the interface's own origin.
bool is_app_address(std::string_view uri);

}  // namespace orbisk
