/*
 * Counts attempts per key in memory and refuses one with a 429 error once a sliding window is
 * full. Each key holds a deque of attempt times, oldest first; take prunes expired times, decides
 * under the mutex, and throws outside it. forgive and clear adjust the counts after the outcome is
 * known.
 */
#include "domain/limits.hpp"

#include <algorithm>

#include "http/types.hpp"

namespace orbisk::domain {

std::string try_again_text(std::int64_t seconds) {
  // Minutes rounded up, at least one: 61 s gives 2 minutes, 0 s gives 1.
  const auto minutes = std::max<std::int64_t>(1, (seconds + 59) / 60);
  return "Try again in " + std::to_string(minutes) + (minutes == 1 ? " minute." : " minutes.");
}

std::string too_many_attempts_text(std::int64_t seconds) {
  return "Too many attempts. " + try_again_text(seconds);
}

std::int64_t AttemptLimits::wait_seconds(std::deque<Clock::time_point>& hits,
                                         const RateLimit& limit, Clock::time_point now) const {
  const auto window = std::chrono::seconds(limit.window_seconds);
  while (!hits.empty() && hits.front() + window <= now) hits.pop_front();
  if (static_cast<std::int64_t>(hits.size()) < limit.max) return 0;
  // The attempt max places from the end must leave before there is room: with max 3, a 60 s
  // window, hits at 10, 20 and 30 s and now 40 s, free_at is 70 s, a 30 s wait; 30,001 ms rounds
  // up to 31 s.
  const auto free_at = hits[hits.size() - static_cast<std::size_t>(limit.max)] + window;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(free_at - now).count();
  return std::max<std::int64_t>(1, (ms + 999) / 1000);
}

void AttemptLimits::take(const std::string& key, const RateLimit& limit,
                         const std::string& refused_text) {
  take(key, limit, [&refused_text](std::int64_t wait) {
    return refused_text.empty() ? too_many_attempts_text(wait) : refused_text;
  });
}

void AttemptLimits::take(const std::string& key, const RateLimit& limit,
                         const std::function<std::string(std::int64_t)>& refused) {
  std::int64_t wait = 0;
  {
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    auto& hits = hits_[key];
    wait = wait_seconds(hits, limit, now);
    // Only an admitted attempt is recorded; refusals do not lengthen the wait.
    if (wait == 0) hits.push_back(now);
    // Now and then drop keys whose window has passed, so memory stays bounded.
    if (++calls_ % 1024 == 0) {
      for (auto i = hits_.begin(); i != hits_.end();) {
        // A key counts as stale when it is empty or its newest hit is over 24 hours old.
        const bool stale = i->second.empty() || i->second.back() + std::chrono::hours(24) < now;
        i = stale ? hits_.erase(i) : std::next(i);
      }
    }
  }
  if (wait > 0) {
    http::ApiError error(429, refused(wait), {{"retryAfter", wait}});
    error.headers.emplace_back("Retry-After", std::to_string(wait));
    throw error;
  }
}

void AttemptLimits::forgive(const std::string& key) {
  std::lock_guard lock(mutex_);
  auto it = hits_.find(key);
  // Removes the newest recorded time for the key, if there is one.
  if (it != hits_.end() && !it->second.empty()) it->second.pop_back();
}

void AttemptLimits::clear(const std::string& key) {
  std::lock_guard lock(mutex_);
  hits_.erase(key);
}

}  // namespace orbisk::domain
