// When the window reloads after its web process ended, and when it gives up.
#include "webview/web_process_recovery.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace orbisk {
namespace {

using namespace std::chrono_literals;
using A = RecoveryAction;
using E = WebProcessEnd;

TEST(WebProcessRecovery, ReloadsAFewTimesAMinuteThenGivesUp) {
  struct Step {
    std::chrono::seconds at;
    E end;
    A action;
  };
  // One sequence on one window: the times are seconds since the first end.
  const std::vector<Step> steps = {
      {0s, E::Crashed, A::Reload},
      {1s, E::EndedByHost, A::Ignore},  // the host's own doing: nothing to recover, not counted
      {10s, E::ExceededMemoryLimit, A::Reload},
      {20s, E::Crashed, A::Reload},
      {30s, E::Crashed, A::ShowFailurePage},  // a fourth end within a minute
      {59s, E::Crashed, A::ShowFailurePage},
      {61s, E::Crashed, A::Reload},  // the end at 0 s is more than a minute old
      {62s, E::Crashed, A::ShowFailurePage},
      {200s, E::Crashed, A::Reload},  // a quiet spell starts afresh
  };
  WebProcessRecovery recovery;
  const auto start = WebProcessRecovery::Clock::time_point{} + 1000s;
  for (const auto& step : steps) {
    EXPECT_EQ(recovery.on_end(step.end, start + step.at), step.action)
        << "at " << step.at.count() << " s";
  }
}

TEST(WebProcessRecovery, TheFailurePageRunsNoScript) {
  const std::string_view page = failure_page_html();
  EXPECT_NE(page.find("Orbisk's window stopped working"), std::string_view::npos);
  EXPECT_EQ(page.find("<script"), std::string_view::npos);
  EXPECT_NE(page.find("default-src 'none'"), std::string_view::npos);
}

}  // namespace
}  // namespace orbisk
