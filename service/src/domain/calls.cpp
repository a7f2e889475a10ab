/*
 * Runs calls in channels: start, join, decline, leave, end, and the timeout of ringing. A call's
 * state lives in the calls and call_participants tables; a call counts as active while it is
 * "ringing" or "live". Requests to the meeting provider run on the workers_ pool while the db lock
 * is not held. start and begin_join check under the lock, unlock, post the request, then retake
 * the lock to check again and write. The starting_ map, read and changed under the db lock, queues
 * starts that come while a room is being made. A ticker thread expires rings about once a second,
 * and every change is pushed to the channel's members and mostly also posted as a line in the
 * channel.
 */
#include "domain/calls.hpp"

#include <boost/asio/post.hpp>
#include <optional>

#include "app/log.hpp"
#include "auth/crypto.hpp"
#include "domain/channels.hpp"
#include "domain/messages.hpp"
#include "http/types.hpp"
#include "socket/hub.hpp"

namespace orbisk::domain::calls {

using http::ApiError;

namespace {

// Texts sent with a 502 when a provider request throws; the provider's own error goes only to the
// log.
constexpr const char* kStartFailed =
    "The meeting service could not start this call. Try again in a moment.";
constexpr const char* kJoinFailed =
    "The meeting service could not add you to this call. Try again in a moment.";

// org_id comes from the call's channel and is needed to push to its members. live_at stays empty
// until the call has gone live.
struct CallRow {
  std::string id, channel_id, org_id, created_by, kind, status, meeting_id;
  std::int64_t started_at = 0;
  std::optional<std::int64_t> live_at;
};

// Every other status (ended, cancelled, declined, missed) is final, and the operations below treat
// such a call as over.
bool is_active(const std::string& status) { return status == "ringing" || status == "live"; }

Answer error_answer(int status, const std::string& message) {
  return {status, {{"error", message}}};
}

// Caller holds the db lock.
std::optional<CallRow> load_call(SharedState& s, const std::string& call_id) {
  // The join on channels supplies org_id. A call whose channel row is gone is returned as not
  // found.
  auto row = s.db.query(
      "SELECT c.id, c.channel_id, ch.org_id, c.created_by, c.kind, c.status, c.meeting_id, "
      "c.started_at, c.live_at FROM calls c JOIN channels ch ON ch.id = c.channel_id WHERE c.id = "
      "?",
      call_id);
  if (!row.next()) return std::nullopt;
  return CallRow{row.text(0), row.text(1), row.text(2),    row.text(3),       row.text(4),
                 row.text(5), row.text(6), row.integer(7), row.opt_integer(8)};
}

// The call as the session may see it: 404 for anyone who is not a member of its channel.
CallRow require_call(SharedState& s, const auth::Session& session, const std::string& call_id) {
  auto call = load_call(s, call_id);
  if (!call) throw ApiError(404, "Call not found");
  // Any refusal from channels::require becomes the same 404, so a non-member cannot tell whether
  // the call exists.
  try {
    channels::require(s, session, call->channel_id);
  } catch (const ApiError&) {
    throw ApiError(404, "Call not found");
  }
  return *call;
}

json optional_ms(const store::Row& row, int col) {
  return row.is_null(col) ? json(nullptr) : json(row.integer(col));
}

// The caller must hold the db lock. It returns JSON null for an unknown id, and it lists
// participants in row insertion order.
json record(SharedState& s, const std::string& call_id) {
  auto row = s.db.query(
      "SELECT id, channel_id, created_by, kind, status, started_at, ring_expires_at, ended_at "
      "FROM calls WHERE id = ?",
      call_id);
  if (!row.next()) return nullptr;
  json call{{"id", row.text(0)},
            {"channelId", row.text(1)},
            {"createdBy", row.text(2)},
            {"kind", row.text(3)},
            {"status", row.text(4)},
            {"startedAt", row.integer(5)},
            {"ringExpiresAt", row.integer(6)},
            {"endedAt", optional_ms(row, 7)}};
  json participants = json::array();
  auto p = s.db.query(
      "SELECT user_id, status, joined_at, left_at, declined_at FROM call_participants "
      "WHERE call_id = ? ORDER BY rowid",
      call_id);
  while (p.next()) {
    participants.push_back({{"userId", p.text(0)},
                            {"status", p.text(1)},
                            {"joinedAt", optional_ms(p, 2)},
                            {"leftAt", optional_ms(p, 3)},
                            {"declinedAt", optional_ms(p, 4)}});
  }
  call["participants"] = std::move(participants);
  return call;
}

// To the channel's members only, wherever their sockets are in the workspace.
void push(SharedState& s, const CallRow& call, json event) {
  // The member list is read at the time of each push, so someone who has left the channel gets no
  // further events.
  event["channelId"] = call.channel_id;
  s.hub.send_to_users(call.org_id, channels::member_ids(s, call.channel_id),
                      socket::make_frame(event));
}

void push_call(SharedState& s, const CallRow& call, const char* type) {
  push(s, call, {{"type", type}, {"call", record(s, call.id)}});
}

void push_ringing_stopped(SharedState& s, const CallRow& call, const char* reason) {
  push(s, call, {{"type", "call-ringing-stopped"}, {"callId", call.id}, {"reason", reason}});
}

// A line of the call's story in its channel, written as `user_id`. Someone who
// has left the channel meanwhile writes nothing.
void post_line(SharedState& s, const CallRow& call, const std::string& user_id,
               const std::string& text) {
  // The line goes through messages::post as the given user, so its checks apply. A refusal is only
  // logged and never undoes the call change that caused it.
  try {
    messages::NewMessage message;
    message.text = text;
    messages::post(s, auth::Session{user_id, call.org_id, "", 0}, call.channel_id, message);
  } catch (const ApiError& e) {
    log::line("calls", "no \"" + text + "\" message in the call's channel: " + e.what());
  }
}

// The last name is added after a space only when the first name is present. For example, first ""
// and last "Lee" gives "Lee". A missing user or two empty names give "Orbisk member".
std::string display_name(SharedState& s, const std::string& user_id) {
  auto row = s.db.query("SELECT first_name, last_name FROM users WHERE id = ?", user_id);
  if (!row.next()) return "Orbisk member";
  auto name = row.text(0);
  if (!row.text(1).empty()) name += (name.empty() ? "" : " ") + row.text(1);
  return name.empty() ? "Orbisk member" : name;
}

std::string participant_status(SharedState& s, const std::string& call_id,
                               const std::string& user_id) {
  auto row = s.db.query("SELECT status FROM call_participants WHERE call_id = ? AND user_id = ?",
                        call_id, user_id);
  // The result is empty when the user has no participant row for the call, which no compared
  // status matches.
  return row.next() ? row.text(0) : std::string();
}

// Ends an active call: "ended" when it went live, "cancelled" when it only rang.
void close_call(SharedState& s, const CallRow& call, const std::string& actor, std::int64_t now) {
  // ring_done = 1 keeps expire_rings off this call. The pushes come after all updates, so the
  // record they read already shows the final statuses.
  const bool was_live = call.status == "live";
  s.db.exec("UPDATE calls SET status = ?, ended_at = ?, ring_done = 1 WHERE id = ?",
            was_live ? "ended" : "cancelled", now, call.id);
  s.db.exec(
      "UPDATE call_participants SET status = 'left', left_at = ? WHERE call_id = ? AND status = "
      "'joined'",
      now, call.id);
  s.db.exec(
      "UPDATE call_participants SET status = 'missed' WHERE call_id = ? AND status = 'ringing'",
      call.id);
  if (!was_live) push_ringing_stopped(s, call, "cancelled");
  push_call(s, call, "call-ended");
  if (was_live) {
    // A missing live_at falls back to now, giving 0 ms and an empty label, so the line is just
    // "Call ended".
    const auto label = duration_label(now - call.live_at.value_or(now));
    post_line(s, call, actor, label.empty() ? "Call ended" : "Call ended \u00b7 " + label);
  } else {
    post_line(s, call, actor, "Cancelled the call");
  }
}

}  // namespace

// Worked examples: 3725000 ms gives total 3725 s, h=1, m=2, sec=5, so "1h 2m 5s". 3605 s gives "1h
// 0m 5s", because minutes are written whenever hours are. 65000 ms gives "1m 5s". Anything under
// 1000 ms gives an empty string.
std::string duration_label(std::int64_t ms) {
  const auto total = ms / 1000;
  if (total <= 0) return {};
  const auto h = total / 3600, m = (total % 3600) / 60, sec = total % 60;
  std::string out;
  if (h > 0) out += std::to_string(h) + "h ";
  if (h > 0 || m > 0) out += std::to_string(m) + "m ";
  return out + std::to_string(sec) + "s";
}

// An empty clock falls back to auth::now_ms. The ticker thread starts here and runs until stop().
CallService::CallService(SharedState& s, std::unique_ptr<meetings::MeetingProvider> provider,
                         Clock clock, std::int64_t ring_timeout_ms)
    : s_(s),
      provider_(std::move(provider)),
      clock_(clock ? std::move(clock) : Clock(auth::now_ms)),
      ring_timeout_ms_(ring_timeout_ms) {
  ticker_ = std::thread([this] { tick(); });
}

CallService::~CallService() { stop(); }

// stopping_ under stop_mutex_ makes a second call a no-op, as when the destructor follows an
// explicit stop. The ticker is woken and joined before the worker pool is joined.
void CallService::stop() {
  {
    std::lock_guard lock(stop_mutex_);
    if (stopping_) return;
    stopping_ = true;
  }
  stop_wake_.notify_all();
  if (ticker_.joinable()) ticker_.join();
  // A request to the meeting service that runs now ends within its time limit.
  workers_.join();
}

// stop_mutex_ is held only while waiting and released around expire_rings, so stop() can set the
// flag meanwhile. The one-second wait means a ring can expire up to about a second past its
// deadline. Exceptions are logged so the loop keeps going.
void CallService::tick() {
  std::unique_lock lock(stop_mutex_);
  while (!stopping_) {
    stop_wake_.wait_for(lock, std::chrono::seconds(1));
    if (stopping_) break;
    lock.unlock();
    try {
      expire_rings();
    } catch (const std::exception& e) {
      log::line("calls", std::string("ringing check failed: ") + e.what());
    }
    lock.lock();
  }
}

// done is called on every path, whether right here, inside begin_join, on a worker, or later
// through a queued waiter rerunning start.
void CallService::start(const auth::Session& session, const std::string& channel_id,
                        const std::string& kind, Done done) {
  Answer refused;
  try {
    if (!provider_) throw ApiError(503, kNotSetUp);
    auto guard = s_.db.lock();
    const auto channel = channels::require(s_, session, channel_id);
    std::string active_id;
    if (auto row = s_.db.query(
            "SELECT id FROM calls WHERE channel_id = ? AND status IN ('ringing', 'live')",
            channel.id);
        row.next()) {
      active_id = row.text(0);
    }
    // An active call in the channel turns this start into a join. The guard is released first
    // because begin_join takes the db lock itself.
    if (!active_id.empty()) {
      const auto call_id = active_id;
      guard.unlock();
      return begin_join(session, call_id, std::move(done));
    }
    // A start that comes while another one waits for its room joins that call
    // once it exists (or starts again if it failed).
    if (auto it = starting_.find(channel.id); it != starting_.end()) {
      // The waiter keeps the original arguments and runs start from the top. It is called by
      // release_waiters after the db lock is dropped.
      it->second.waiters.push_back([this, session, channel_id, kind, done]() mutable {
        start(session, channel_id, kind, std::move(done));
      });
      return;
    }
    // The empty entry marks the channel as starting. Only release_waiters removes it, and both the
    // failure path and finish_start call it.
    starting_[channel.id];
    // The call id is made before the room so the provider can be given it when the meeting is
    // created.
    const auto call_id = auth::random_uuid();
    const auto name = display_name(s_, session.user_id);
    guard.unlock();
    boost::asio::post(workers_, [this, session, channel_id = channel.id, kind, call_id, name,
                                 done = std::move(done)]() mutable {
      std::string meeting_id, token;
      try {
        meeting_id = provider_->create_meeting(call_id, "Orbisk call");
        token = provider_->add_participant({meeting_id, call_id, session.user_id, name});
      } catch (const std::exception& e) {
        log::line("calls", std::string("the meeting service failed to start a call: ") + e.what());
        // Waiters are released before answering, so queued starts retry on their own instead of
        // waiting forever.
        release_waiters(channel_id);
        done(error_answer(502, kStartFailed));
        return;
      }
      finish_start(session, channel_id, kind, call_id, meeting_id, token, std::move(done));
    });
    return;
  } catch (const ApiError& e) {
    refused = error_answer(e.status, e.what());
  }
  done(std::move(refused));
}

void CallService::finish_start(const auth::Session& session, const std::string& channel_id,
                               const std::string& kind, const std::string& call_id,
                               const std::string& meeting_id, const std::string& token, Done done) {
  Answer answer;
  try {
    auto guard = s_.db.lock();
    // The caller may have left the channel, or the channel gone, while the room was made.
    const auto channel = channels::require(s_, session, channel_id);
    // Worked example: with a ring_timeout_ms_ of 30000 and now at 1000, ring_expires_at is 31000.
    const auto now = clock_();
    {
      // The call row and one participant row per current member commit together. The caller is
      // "joined" with a joined_at, and everyone else is "ringing" with a null joined_at.
      store::Transaction tx(s_.db);
      s_.db.exec(
          "INSERT INTO calls (id, channel_id, created_by, kind, status, meeting_id, started_at, "
          "ring_expires_at) VALUES (?, ?, ?, ?, 'ringing', ?, ?, ?)",
          call_id, channel.id, session.user_id, kind, meeting_id, now, now + ring_timeout_ms_);
      for (const auto& member : channels::member_ids(s_, channel.id)) {
        const bool caller = member == session.user_id;
        s_.db.exec(
            "INSERT INTO call_participants (call_id, user_id, status, joined_at) VALUES (?, ?, ?, "
            "?)",
            call_id, member, caller ? "joined" : "ringing",
            caller ? std::optional<std::int64_t>(now) : std::nullopt);
      }
      tx.commit();
    }
    // The dereference relies on the row just committed under the same lock.
    const auto call = *load_call(s_, call_id);
    push_call(s_, call, "call-started");
    post_line(s_, call, session.user_id,
              kind == "video" ? "Started a video call" : "Started an audio call");
    answer = {201,
              {{"call", record(s_, call_id)}, {"authToken", token}, {"media", provider_->media()}}};
  } catch (const ApiError& e) {
    answer = error_answer(e.status, e.what());
  } catch (const std::exception& e) {
    log::line("calls", std::string("starting a call failed: ") + e.what());
    answer = error_answer(500, "Internal server error");
  }
  // The guard was scoped to the try block, so the lock is free here. That matters because
  // release_waiters takes it and the waiters rerun start.
  release_waiters(channel_id);
  done(std::move(answer));
}

// The waiters are taken out under the lock but run after it is released, since each one calls
// start, which locks again.
void CallService::release_waiters(const std::string& channel_id) {
  std::vector<std::function<void()>> waiters;
  {
    auto guard = s_.db.lock();
    if (auto it = starting_.find(channel_id); it != starting_.end()) {
      waiters = std::move(it->second.waiters);
      starting_.erase(it);
    }
  }
  for (auto& waiter : waiters) waiter();
}

// Fire and forget on a worker: a failure is logged and changes no call state. Without a provider
// it does nothing.
void CallService::close_meeting(const std::string& meeting_id) {
  if (!provider_) return;
  boost::asio::post(workers_, [this, meeting_id] {
    try {
      provider_->end_meeting(meeting_id);
    } catch (const std::exception& e) {
      log::line("calls",
                std::string("the meeting service did not close a call's meeting: ") + e.what());
    }
  });
}

void CallService::join(const auth::Session& session, const std::string& call_id, Done done) {
  begin_join(session, call_id, std::move(done));
}

void CallService::begin_join(const auth::Session& session, const std::string& call_id, Done done) {
  Answer refused;
  try {
    if (!provider_) throw ApiError(503, kNotSetUp);
    auto guard = s_.db.lock();
    // This first check only avoids a provider request for a hidden or finished call. The worker
    // checks again after the request.
    const auto call = require_call(s_, session, call_id);
    if (!is_active(call.status)) throw ApiError(409, "This call has ended");
    const meetings::ParticipantRequest who{call.meeting_id, call.id, session.user_id,
                                           display_name(s_, session.user_id)};
    guard.unlock();
    boost::asio::post(workers_, [this, session, who, done = std::move(done)]() mutable {
      std::string token;
      try {
        token = provider_->add_participant(who);
      } catch (const std::exception& e) {
        log::line("calls",
                  std::string("the meeting service failed to add a participant: ") + e.what());
        done(error_answer(502, kJoinFailed));
        return;
      }
      Answer answer;
      try {
        auto guard = s_.db.lock();
        // The call may have ended or the user may have left the channel while the provider request
        // ran, so both are checked again.
        const auto call = require_call(s_, session, who.call_id);
        if (!is_active(call.status)) throw ApiError(409, "This call has ended");
        const auto now = clock_();
        // A user already joined, for example from a second window, gets a fresh token with no
        // writes, pushes or line.
        const bool was_joined = participant_status(s_, call.id, session.user_id) == "joined";
        if (!was_joined) {
          // The upsert turns a ringing, declined or left row into joined, with a new joined_at and
          // left_at cleared. It also inserts a row for a member who joined the channel after the
          // call started.
          s_.db.exec(
              "INSERT INTO call_participants (call_id, user_id, status, joined_at) VALUES (?, ?, "
              "'joined', ?) ON CONFLICT (call_id, user_id) DO UPDATE SET status = 'joined', "
              "joined_at = excluded.joined_at, left_at = NULL",
              call.id, session.user_id, now);
          // The caller joining their own ringing call does not make it live; the first other
          // member to join does.
          const bool goes_live = call.status == "ringing" && session.user_id != call.created_by;
          if (goes_live) {
            s_.db.exec("UPDATE calls SET status = 'live', live_at = ? WHERE id = ?", now, call.id);
          }
          // push_call reads the record after the updates, so the event already shows "live" even
          // though `call` holds the old status.
          push_call(s_, call, "call-joined");
          if (goes_live) push_ringing_stopped(s_, call, "answered");
          post_line(s_, call, session.user_id, "Joined the call");
        }
        answer = {
            200,
            {{"call", record(s_, call.id)}, {"authToken", token}, {"media", provider_->media()}}};
      } catch (const ApiError& e) {
        answer = error_answer(e.status, e.what());
      } catch (const std::exception& e) {
        log::line("calls", std::string("joining a call failed: ") + e.what());
        answer = error_answer(500, "Internal server error");
      }
      done(std::move(answer));
    });
    return;
  } catch (const ApiError& e) {
    refused = error_answer(e.status, e.what());
  }
  done(std::move(refused));
}

json CallService::decline(const auth::Session& session, const std::string& call_id) {
  auto guard = s_.db.lock();
  const auto call = require_call(s_, session, call_id);
  if (!is_active(call.status)) throw ApiError(409, "This call has ended");
  const auto status = participant_status(s_, call.id, session.user_id);
  // A joined participant cannot decline, and a repeat decline returns the record with no write or
  // push.
  if (status == "joined") throw ApiError(409, "You are in this call; leave it instead");
  if (status == "declined") return {{"call", record(s_, call.id)}};
  const auto now = clock_();
  // The upsert also covers members who had no participant row.
  s_.db.exec(
      "INSERT INTO call_participants (call_id, user_id, status, declined_at) VALUES (?, ?, "
      "'declined', ?) ON CONFLICT (call_id, user_id) DO UPDATE SET status = 'declined', "
      "declined_at = excluded.declined_at",
      call.id, session.user_id, now);
  // Everyone who was rung said no: the call is over.
  const bool nobody_left =
      call.status == "ringing" &&
      !s_.db
           .query(
               "SELECT 1 FROM call_participants WHERE call_id = ? AND user_id != ? AND status IN "
               "('ringing', 'joined')",
               call.id, call.created_by)
           .next();
  // Worked example: a creator rings two members. The first decline leaves one member still
  // "ringing", so nothing happens. The second decline finds none and ends the call as "declined",
  // with ring_done set so the timeout skips it. A live call is never ended here.
  if (nobody_left) {
    s_.db.exec("UPDATE calls SET status = 'declined', ended_at = ?, ring_done = 1 WHERE id = ?",
               now, call.id);
    push_ringing_stopped(s_, call, "declined");
    close_meeting(call.meeting_id);
  }
  push_call(s_, call, "call-declined");
  post_line(s_, call, session.user_id, "Declined the call");
  // "Call missed" is posted as the creator, after the decliner's line.
  if (nobody_left) post_line(s_, call, call.created_by, "Call missed");
  return {{"call", record(s_, call.id)}};
}

json CallService::leave(const auth::Session& session, const std::string& call_id) {
  auto guard = s_.db.lock();
  const auto call = require_call(s_, session, call_id);
  // Leaving an ended call, or a call the user is not joined to, changes nothing and returns the
  // current record.
  if (!is_active(call.status) || participant_status(s_, call.id, session.user_id) != "joined")
    return {{"call", record(s_, call.id)}};
  const auto now = clock_();
  s_.db.exec(
      "UPDATE call_participants SET status = 'left', left_at = ? WHERE call_id = ? AND user_id = ?",
      now, call.id, session.user_id);
  // Every joined participant counts, the creator included. When the last one leaves, close_call
  // ends a live call as "ended" and a ringing one as "cancelled", for example when the caller
  // hangs up before anyone answers.
  const bool someone_in =
      s_.db
          .query("SELECT 1 FROM call_participants WHERE call_id = ? AND status = 'joined'", call.id)
          .next();
  if (someone_in) {
    push_call(s_, call, "call-left");
  } else {
    close_call(s_, call, session.user_id, now);
    close_meeting(call.meeting_id);
  }
  return {{"call", record(s_, call.id)}};
}

json CallService::end(const auth::Session& session, const std::string& call_id) {
  auto guard = s_.db.lock();
  const auto call = require_call(s_, session, call_id);
  // Only the creator may end the call, even when it is already over.
  if (call.created_by != session.user_id)
    throw ApiError(403, "Only the person who started this call can end it for everyone");
  // Ending a call that is already over returns its record with no changes.
  if (is_active(call.status)) {
    close_call(s_, call, session.user_id, clock_());
    close_meeting(call.meeting_id);
  }
  return {{"call", record(s_, call.id)}};
}

json CallService::active(const auth::Session& session, const std::string& channel_id) {
  auto guard = s_.db.lock();
  const auto channel = channels::require(s_, session, channel_id);
  auto row = s_.db.query(
      "SELECT id FROM calls WHERE channel_id = ? AND status IN ('ringing', 'live')", channel.id);
  // A channel with no ringing or live call answers with call: null, not an error.
  if (!row.next()) return {{"call", nullptr}};
  const auto call_id = row.text(0);
  return {{"call", record(s_, call_id)}};
}

json CallService::get(const auth::Session& session, const std::string& call_id) {
  auto guard = s_.db.lock();
  const auto call = require_call(s_, session, call_id);
  return {{"call", record(s_, call.id)}};
}

// The due ids are collected and their query row released before any updates run. ring_done is set
// on each due call whatever its status, so each one is handled only once.
void CallService::expire_rings() {
  auto guard = s_.db.lock();
  const auto now = clock_();
  std::vector<std::string> due;
  {
    auto row =
        s_.db.query("SELECT id FROM calls WHERE ring_done = 0 AND ring_expires_at <= ?", now);
    while (row.next()) due.push_back(row.text(0));
  }
  for (const auto& id : due) {
    const auto call = load_call(s_, id);
    // A call that can no longer be loaded, for example because its channel row is gone, is
    // skipped.
    if (!call) continue;
    s_.db.exec("UPDATE calls SET ring_done = 1 WHERE id = ?", id);
    // A call still ringing at its deadline becomes "missed" and its meeting is closed. A live call
    // goes on, and only its still-ringing participants turn "missed".
    if (call->status == "ringing") {
      s_.db.exec("UPDATE calls SET status = 'missed', ended_at = ? WHERE id = ?", now, id);
      s_.db.exec(
          "UPDATE call_participants SET status = 'missed' WHERE call_id = ? AND status = "
          "'ringing'",
          id);
      push_ringing_stopped(s_, *call, "timeout");
      push_call(s_, *call, "call-missed");
      post_line(s_, *call, call->created_by, "Call missed");
      close_meeting(call->meeting_id);
    } else if (call->status == "live") {
      // The call goes on; whoever never answered missed it.
      const auto missed = s_.db.exec(
          "UPDATE call_participants SET status = 'missed' WHERE call_id = ? AND status = "
          "'ringing'",
          id);
      // exec's count of changed rows decides the push: "call-updated" goes out only when some
      // participant was actually marked missed.
      if (missed > 0) push_call(s_, *call, "call-updated");
    }
  }
}

}  // namespace orbisk::domain::calls
