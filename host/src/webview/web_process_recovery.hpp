// What the window does when its web process ends without the host asking:
// the interface is loaded again, so a crash costs the user a moment instead
// of leaving an empty window. A page that brings its process down again and
// again is not reloaded for ever: past a few ends in a short time the window
// shows a page that says what happened instead.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <string_view>

namespace orbisk {

enum class WebProcessEnd {
  Crashed,
  ExceededMemoryLimit,
  EndedByHost,  // the host ended it itself (never the case today): nothing to recover
};

enum class RecoveryAction { Ignore, Reload, ShowFailurePage };

class WebProcessRecovery {
 public:
  using Clock = std::chrono::steady_clock;

  // At most `max_reloads` reloads within `window`; the next end within it gives up.
  static constexpr std::size_t kMaxReloads = 3;
  static constexpr std::chrono::seconds kWindow{60};

  RecoveryAction on_end(WebProcessEnd end, Clock::time_point now);

 private:
  std::deque<Clock::time_point> reloads_;
};

// The end in words, for the host's log ("crashed", "exceeded its memory limit", ...).
std::string_view describe(WebProcessEnd end);

// The page shown once the window stopped reloading: plain HTML, no script.
std::string_view failure_page_html();

}  // namespace orbisk
