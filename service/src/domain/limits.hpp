#pragma once
// Attempt limits over a sliding time window, kept in memory: sign-in
// failures per account and per client address, e-mail preflights, reset-code
// mails and reset-code checks, sign-ups and access requests (per e-mail
// address and per client address). A refused attempt answers 429 with
// Retry-After and a sentence the sign-in screen shows as it is.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

#include "app/config.hpp"

namespace orbisk::domain {

class AttemptLimits {
 public:
  using Clock = std::chrono::steady_clock;

  // Counts one attempt for `key`; throws ApiError 429 (with Retry-After) instead
  // when `limit` is already used up in its window.
  // `refused` replaces the general "Too many attempts..." text.
  void take(const std::string& key, const RateLimit& limit, const std::string& refused = {});
  // The same, with the refusal's text made from the wait in seconds.
  void take(const std::string& key, const RateLimit& limit,
            const std::function<std::string(std::int64_t)>& refused);
  // Takes back the last counted attempt (one that succeeded and should not count).
  void forgive(const std::string& key);
  // Forgets the key (a successful sign-in clears its account's failures).
  void clear(const std::string& key);

 private:
  // Seconds until the oldest counted attempt leaves the window; 0 when there is room.
  std::int64_t wait_seconds(std::deque<Clock::time_point>& hits, const RateLimit& limit,
                            Clock::time_point now) const;
  std::mutex mutex_;
  std::unordered_map<std::string, std::deque<Clock::time_point>> hits_;
  std::size_t calls_ = 0;
};

// "Too many attempts. Try again in 3 minutes." for a wait of `seconds`.
std::string too_many_attempts_text(std::int64_t seconds);
// "Try again in 3 minutes." for a wait of `seconds` (at least one minute).
std::string try_again_text(std::int64_t seconds);

}  // namespace orbisk::domain
