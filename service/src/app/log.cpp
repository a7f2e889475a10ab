/*
 * Writes one line per event to standard output, each stamped with its component and the UTC time
 * of day to the millisecond, with control characters escaped. quoted prepares client strings for
 * those lines. A process-wide flag set by set_quiet drops every line, and a mutex keeps lines from
 * concurrent callers from interleaving.
 */
#include "app/log.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

namespace orbisk::log {
namespace {
std::mutex g_mutex;
std::atomic<bool> g_quiet{false};
}  // namespace

void set_quiet(bool quiet) { g_quiet = quiet; }

namespace {
// Bytes 0x80 and above pass through unchanged, so UTF-8 text survives, while a newline becomes
// \x0a.
void append_escaped(std::string& out, std::string_view text, bool quotes) {
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7f || (quotes && (c == '"' || c == '\\'))) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out.append(hex);
    } else {
      out.push_back(ch);
    }
  }
}
}  // namespace

std::string quoted(std::string_view text) {
  std::string out = "\"";
  // The text is cut by bytes before escaping, so the output can run past 80 bytes; a trailing ...
  // marks text that was cut.
  const bool cut = text.size() > 80;
  append_escaped(out, text.substr(0, 80), true);
  out.append(cut ? "\"..." : "\"");
  return out;
}

void line(std::string_view component, std::string_view text) {
  if (g_quiet) return;
  using namespace std::chrono;
  const auto now = system_clock::now();
  const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  const std::time_t t = system_clock::to_time_t(now);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03d", tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<int>(ms));
  std::string out;
  out.reserve(text.size() + component.size() + 24);
  out.append(stamp).append(" [").append(component).append("] ");
  append_escaped(out, text, false);
  out.push_back('\n');
  std::lock_guard lock(g_mutex);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
}

}  // namespace orbisk::log
