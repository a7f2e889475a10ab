#pragma once
// Calls of channels and direct conversations: the call record, who is rung,
// joining, declining, leaving, ending for everyone, and ringing that runs out.
// A channel holds at most one active call ("ringing" or "live"); starting
// where one is active joins it. Every change is pushed to the channel's
// members only, and the call's milestones are posted in the channel as
// messages ("Started a video call", "Call missed", "Call ended · 1m 5s").
//
// The room of a call comes from a meeting provider. Creating the room and
// adding a participant are requests to an outside service: they run on this
// module's own worker threads, never on a request thread, and their answer
// reaches the caller through a callback. A failure rolls back what the
// request began and answers 502. When a call ends (ended for everyone, the
// last one out, everyone declining, ringing that runs out) its room is closed
// the same way, in the background.
#include <boost/asio/thread_pool.hpp>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "app/shared_state.hpp"
#include "auth/session.hpp"
#include "domain/meeting_provider.hpp"

namespace orbisk::domain::calls {

using nlohmann::json;

inline constexpr const char* kNotSetUp = "Calls are not set up on this Orbisk server.";

// The answer of an operation that finishes on a worker thread: a status and its JSON body.
struct Answer {
  int status = 200;
  json body;
};
using Done = std::function<void(Answer)>;
using Clock = std::function<std::int64_t()>;  // epoch milliseconds

class CallService {
 public:
  // `provider` may be null: calls are not set up. `clock` drives ringing.
  CallService(SharedState& s, std::unique_ptr<meetings::MeetingProvider> provider, Clock clock,
              std::int64_t ring_timeout_ms);
  ~CallService();
  CallService(const CallService&) = delete;
  CallService& operator=(const CallService&) = delete;

  // Starts a call of `kind` ("audio" or "video") in the channel, or joins the
  // channel's active call. `done` runs exactly once, on any thread:
  // 201 {call, authToken, media} for a new call, 200 for a join, else {error}.
  void start(const auth::Session& session, const std::string& channel_id, const std::string& kind,
             Done done);
  // 200 {call, authToken, media}, or {error}.
  void join(const auth::Session& session, const std::string& call_id, Done done);

  json decline(const auth::Session& session, const std::string& call_id);
  json leave(const auth::Session& session, const std::string& call_id);
  // End for everyone: only the caller.
  json end(const auth::Session& session, const std::string& call_id);
  // {call}: the channel's active call or null.
  json active(const auth::Session& session, const std::string& channel_id);
  json get(const auth::Session& session, const std::string& call_id);

  // Ends the ringing that ran out by the clock (the module's ticker runs it every second).
  void expire_rings();
  // Stops the ticker and the workers; a request still waiting for the meeting
  // service finishes first. Idempotent.
  void stop();

 private:
  struct PendingStart {
    std::vector<std::function<void()>> waiters;  // starts that came while this one ran
  };
  void begin_join(const auth::Session& session, const std::string& call_id, Done done);
  void finish_start(const auth::Session& session, const std::string& channel_id,
                    const std::string& kind, const std::string& call_id,
                    const std::string& meeting_id, const std::string& token, Done done);
  void release_waiters(const std::string& channel_id);
  // Closes the room of a call that ended, on a worker thread; a failure is only logged.
  void close_meeting(const std::string& meeting_id);
  void tick();

  SharedState& s_;
  std::unique_ptr<meetings::MeetingProvider> provider_;
  Clock clock_;
  std::int64_t ring_timeout_ms_;
  std::map<std::string, PendingStart> starting_;  // by channel id; guarded by the db lock
  boost::asio::thread_pool workers_{2};
  std::mutex stop_mutex_;
  std::condition_variable stop_wake_;
  bool stopping_ = false;
  std::thread ticker_;
};

// "1h 2m 3s", "2m 3s", "3s"; empty under one second.
std::string duration_label(std::int64_t ms);

}  // namespace orbisk::domain::calls
