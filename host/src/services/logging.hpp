// Host logging at level Debug to standard output, a per-user log file (kept
// below 40,000 bytes: on reaching it the file starts over, keeping only the
// newest) and the web view (as "log://log" events).
#pragma once

#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>

#include <filesystem>
#include <memory>
#include <mutex>

#include "bridge/events.hpp"
#include "services/service.hpp"

namespace orbisk {

inline constexpr std::size_t kLogRotateBytes = 40000;
inline constexpr const char* kLogEvent = "log://log";

// Sends each log line to the page's listeners of "log://log".
class PageLogSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  explicit PageLogSink(std::shared_ptr<EventHub> events) : events_(std::move(events)) {}

 protected:
  void sink_it_(const spdlog::details::log_msg& message) override;
  void flush_() override {}

 private:
  std::shared_ptr<EventHub> events_;
};

struct LogSettings {
  std::filesystem::path file;  // empty: no file sink
  std::size_t rotate_bytes = kLogRotateBytes;
  std::shared_ptr<EventHub> page_events;  // null: no web view sink
};

// Builds the host logger and makes it the default one. A log file that cannot
// be opened is reported on standard error and left out.
std::shared_ptr<spdlog::logger> install_host_logger(const LogSettings& settings);

// Its page-side operation ("log/log") exists but is not granted to any window.
class LoggingService final : public Service {
 public:
  std::string_view name() const override { return "log"; }
  void register_operations(Router& router) override;
};

}  // namespace orbisk
