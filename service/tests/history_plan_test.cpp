// The timeline's statements must stay range searches on the channel's index:
// a page deep in a long history then costs what a page near the newest costs.
// Timing would flake; the query plan states the cost class itself.
#include <gtest/gtest.h>

#include <string>

#include "domain/messages.hpp"
#include "support/test_kit.hpp"

namespace orbisk::test {
namespace {

std::string plan_of(SharedState& state, const std::string& sql) {
  auto guard = state.db.lock();
  auto row = state.db.query("EXPLAIN QUERY PLAN " + sql);
  std::string plan;
  while (row.next()) plan += row.text(3) + "\n";
  return plan;
}

struct PlanCase {
  const char* name;
  const std::string* sql;
  const char* search;
};

TEST(HistoryPlans, EveryTimelineReadIsARangeSearchOnTheChannelIndex) {
  TestService svc;
  namespace sql = domain::messages::timeline_sql;
  const PlanCase cases[] = {
      {"newest and older pages", &sql::page_before,
       "SEARCH messages USING INDEX messages_channel (channel_id=? AND id<?)"},
      {"newer pages", &sql::page_after,
       "SEARCH messages USING INDEX messages_channel (channel_id=? AND id>?)"},
      {"newest sequence", &sql::latest_seq, "SEARCH messages USING INDEX messages_channel"},
  };
  for (const auto& c : cases) {
    const auto plan = plan_of(svc.state(), *c.sql);
    EXPECT_NE(plan.find(c.search), std::string::npos) << c.name << ":\n" << plan;
    EXPECT_EQ(plan.find("SCAN"), std::string::npos) << c.name << " scans:\n" << plan;
    EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << c.name << " sorts:\n" << plan;
  }
}

}  // namespace
}  // namespace orbisk::test
