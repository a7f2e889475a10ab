// A notification sent through the freedesktop service reaches a real daemon
// (dunst on a private session bus, started by with-notification-daemon).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "services/notifications.hpp"

namespace orbisk {
namespace {

std::string run(const char* command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command, "r"), pclose);
  std::string out;
  char buffer[4096];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) out += buffer;
  return out;
}

bool names(const nlohmann::json& history, const std::string& summary) {
  for (const auto& entry : history) {
    if (entry["summary"]["data"] == summary) return true;
  }
  return false;
}

// The daemon's history once it holds the notification titled `summary`: what
// it shows is closed (closed notifications move to the history), and the
// history is read again until that one is there or 20 s have passed.
nlohmann::json daemon_history_with(const std::string& summary) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  nlohmann::json history = nlohmann::json::array();
  while (std::chrono::steady_clock::now() < deadline) {
    run("dunstctl close-all");
    const auto parsed = nlohmann::json::parse(run("dunstctl history"), nullptr, false);
    if (!parsed.is_discarded()) history = parsed.at("data").at(0);
    if (names(history, summary)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return history;
}

TEST(NotificationDaemon, TheNotificationArrivesWithTitleBodyAndApplication) {
  ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr)
      << "run through host/tests/with-notification-daemon";
  auto notifier = make_freedesktop_notifier("Orbisk");
  notifier->show("Sam in #general", "Standup in 5 minutes <b>now</b>");
  const auto history = daemon_history_with("Sam in #general");
  ASSERT_EQ(history.size(), 1u) << history.dump();
  EXPECT_EQ(history[0]["summary"]["data"], "Sam in #general");
  EXPECT_EQ(history[0]["body"]["data"], "Standup in 5 minutes <b>now</b>");
  EXPECT_EQ(history[0]["appname"]["data"], "Orbisk");
}

TEST(NotificationDaemon, TheServiceAnswersThePageAfterTheDaemonTookIt) {
  NotificationService service(make_freedesktop_notifier("Orbisk"));
  const auto permissions = main_window_permissions();
  Router router(permissions);
  service.register_operations(router);
  std::promise<Outcome> settled;
  router.invoke_json("main", R"({"cmd":"notifications/notify","args":{"options":{"title":"Ada"}}})",
                     Reply([&](Outcome outcome) { settled.set_value(std::move(outcome)); }));
  auto future = settled.get_future();
  ASSERT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_TRUE(future.get().ok);
  const auto history = daemon_history_with("Ada");
  ASSERT_FALSE(history.empty());
  EXPECT_EQ(history[0]["summary"]["data"], "Ada");
}

}  // namespace
}  // namespace orbisk
