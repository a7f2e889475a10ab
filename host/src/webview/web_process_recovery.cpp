/*
 * Decides how the window answers an end of its web process. It keeps recent reload times in a
 * deque and reloads until too many fall inside one window. It also supplies the log wording and
 * the fallback page.
 */
#include "webview/web_process_recovery.hpp"

namespace orbisk {

// Times at least kWindow old are dropped from the front first. With reloads at 0 s, 10 s and 20 s,
// an end at 50 s gives ShowFailurePage and records nothing. An end at 61 s drops 0 s and reloads.
RecoveryAction WebProcessRecovery::on_end(WebProcessEnd end, Clock::time_point now) {
  if (end == WebProcessEnd::EndedByHost) return RecoveryAction::Ignore;
  while (!reloads_.empty() && now - reloads_.front() >= kWindow) reloads_.pop_front();
  if (reloads_.size() >= kMaxReloads) return RecoveryAction::ShowFailurePage;
  reloads_.push_back(now);
  return RecoveryAction::Reload;
}

std::string_view describe(WebProcessEnd end) {
  switch (end) {
    case WebProcessEnd::Crashed:
      return "crashed";
    case WebProcessEnd::ExceededMemoryLimit:
      return "exceeded its memory limit";
    case WebProcessEnd::EndedByHost:
      return "was ended by the host";
  }
  // Reached only for a value outside the named enumerators, such as an integer cast.
  return "ended";
}

std::string_view failure_page_html() {
  // The policy allows inline styles and nothing else, so the page loads no resource and runs no
  // script.
  return R"(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Orbisk</title>
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; style-src 'unsafe-inline'">
<style>
  body { font: 15px/1.5 system-ui, sans-serif; margin: 0; display: grid; place-items: center;
         min-height: 100vh; color: #1f2328; background: #f6f7f9; }
  main { max-width: 28rem; padding: 2rem; text-align: center; }
  h1 { font-size: 1.1rem; margin: 0 0 .5rem; }
  p { margin: 0; color: #57606a; }
  @media (prefers-color-scheme: dark) { body { color: #e6edf3; background: #16181d; } p { color: #9da7b3; } }
</style></head>
<body><main role="alert">
  <h1>Orbisk's window stopped working</h1>
  <p>Its web engine ended unexpectedly several times in a row. Quit Orbisk and start it again:
     what you sent is kept on the server.</p>
</main></body></html>
)";
}

}  // namespace orbisk
