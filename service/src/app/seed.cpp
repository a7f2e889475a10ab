// `--seed demo`: two demo accounts, the "Orbisk Demo" workspace with a few
// channels (one of them the assistant's), a direct conversation, a few hundred
// messages and the demo user's notification keywords. Runs once: a
// restart with the same data folder finds the demo account and does nothing.
#include <array>

#include "app/log.hpp"
#include "app/service.hpp"
#include "domain/activity.hpp"
#include "domain/channels.hpp"
#include "domain/messages.hpp"
#include "domain/users.hpp"
#include "domain/workspaces.hpp"

namespace orbisk {

namespace channels = domain::channels;
namespace users = domain::users;
namespace workspaces = domain::workspaces;

namespace {
// Message bodies are taken in turn by the running total across all seeded channels, so the
// sequence continues from one channel into the next instead of restarting.
constexpr std::array<const char*, 24> kLines = {
    "<p>Morning all! Stand-up notes are in the doc.</p>",
    "<p>Pushed the fix for the reconnect loop, can someone review?</p>",
    "<p>Looks good to me, merging after CI.</p>",
    "<p>Lunch at 12:30?</p>",
    "<p>The new sidebar feels much faster.</p>",
    "<p>Reminder: demo on Thursday at 3pm.</p>",
    "<p>I moved the release checklist to the wiki.</p>",
    "<p>Has anyone seen the flaky upload test again?</p>",
    "<p>Yes, it was a timing issue in the fixture. Fixed now.</p>",
    "<p>Shipping the beta to the design team today.</p>",
    "<p><strong>Heads up:</strong> the staging database restarts at 5.</p>",
    "<p>Nice work on the onboarding flow!</p>",
    "<p>Can we pair on the presence bug this afternoon?</p>",
    "<p>Sure, ping me when you are free.</p>",
    "<p>Updated the icons, let me know what you think.</p>",
    "<p>Coffee machine on the third floor is fixed ☕</p>",
    "<p>Retro notes: fewer meetings, more focus time.</p>",
    "<p>The benchmark numbers are in the channel topic.</p>",
    "<p>Who owns the billing page copy?</p>",
    "<p>I do, will send a draft tomorrow.</p>",
    "<p>Welcome to the team, Sam! 👋</p>",
    "<p>Thanks! Happy to be here.</p>",
    "<p>Weekly metrics look healthy.</p>",
    "<p>Closing the sprint board now.</p>",
};
}  // namespace

// The presence check runs under its own lock, which is released while both passwords are hashed.
// The writes then happen under a second lock in one transaction, committed at the end.
void seed_demo(SharedState& s) {
  const std::string demo_email = "demo@orbisk.dev", sam_email = "sam@orbisk.dev";
  {
    auto guard = s.db.lock();
    if (s.db.query("SELECT 1 FROM users WHERE email = ?", demo_email).next()) {
      log::line("seed", "demo data already present");
      return;
    }
  }
  const auto demo_hash = auth::hash_password(s.config.demo_password);
  // Both accounts get the same demo password, each hashed by its own call.
  const auto sam_hash = auth::hash_password(s.config.demo_password);
  auto guard = s.db.lock();
  store::Transaction tx(s.db);
  const auto demo = users::create(s, demo_email, demo_hash, "Demo", "User", "UTC");
  const auto sam = users::create(s, sam_email, sam_hash, "Sam", "Rivera", "Europe/Berlin");
  const auto org = workspaces::insert(s, "Orbisk Demo", demo, "2-10", "UTC");
  s.db.exec("UPDATE orgs SET subscription_status = 'active' WHERE id = ?", org);
  workspaces::add_member(s, org, sam, "member");
  // Looks up the id of #general in the new workspace by name; the message plan below fills it
  // first.
  std::string general;
  if (auto row = s.db.query("SELECT id FROM channels WHERE org_id = ? AND name = 'general'", org);
      row.next()) {
    general = row.text(0);
  }
  const auto random =
      channels::insert(s, org, "random", std::string("Non-work banter"), true, demo);
  const auto engineering = channels::insert(
      s, org, "engineering", std::string("Builds, reviews and releases"), true, demo);
  const auto design =
      channels::insert(s, org, "design", std::string("Private design critiques"), false, demo);
  channels::add_member(s, design, sam);
  const auto dm = channels::insert_dm(s, org, demo, sam);
  channels::insert(s, org, "assistant", std::string("Ask the workspace assistant"), true, demo);
  for (const char* keyword : {"release", "billing", "flaky"})
    domain::activity::insert_keyword(s, demo, keyword);

  // Message counts per channel, 320 in all; #assistant gets none.
  const std::array<std::pair<std::string, int>, 5> plan = {
      {{general, 120}, {random, 60}, {engineering, 90}, {design, 20}, {dm, 30}}};
  const auto now = auth::now_ms();
  int total = 0;
  for (const auto& [channel, count] : plan) {
    for (int i = 0; i < count; ++i) {
      // Every third message, at i = 1, 4, 7 and so on, is Sam's; the rest belong to the demo user.
      const auto& author = (i % 3 == 1) ? sam : demo;
      // Messages are spaced seven minutes apart, the last one seven minutes before now; in
      // #general the first of 120 is 840 minutes old.
      const auto when =
          now - static_cast<std::int64_t>(count - i) * 7 * 60 * 1000;  // every 7 minutes
      s.db.exec("INSERT INTO messages (channel_id, user_id, text, created_at) VALUES (?, ?, ?, ?)",
                channel, author, kLines[static_cast<std::size_t>(total) % kLines.size()], when);
      ++total;
    }
  }
  // Everything seeded counts as read, except the last few of #general for the demo user.
  s.db.exec(
      "UPDATE channel_members SET last_read_seq = (SELECT IFNULL(MAX(id), 0) FROM messages m "
      "WHERE m.channel_id = channel_members.channel_id)");
  // Every member's read mark was just set to the newest message of its channel; this moves the
  // demo user's mark in #general three ids back.
  s.db.exec(
      "UPDATE channel_members SET last_read_seq = last_read_seq - 3 WHERE channel_id = ? AND "
      "user_id = ?",
      general, demo);
  // Recounts unread state for each seeded channel once the read marks are final; #assistant, which
  // has no messages, is not in the plan.
  for (const auto& [channel, count] : plan)
    domain::messages::recount_unread(s, channel, std::nullopt);
  tx.commit();
  // The count logged is the number of seeded messages, which is 320 with the plan above.
  log::line("seed", "created demo workspace with " + std::to_string(total) + " messages");
}

}  // namespace orbisk
