/*
 * Builds the host logger from up to three sinks: standard output always, a size-capped private log
 * file when a path is set, and a page sink when an event hub is given. The page sink emits each
 * message's text, without the line pattern, with a level number. It also registers "log/log",
 * which writes page messages through the default logger at info level.
 */
#include "services/logging.hpp"

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <sys/stat.h>

#include <cstdio>
#include <iostream>

#include "util/private_files.hpp"

namespace orbisk {

void PageLogSink::sink_it_(const spdlog::details::log_msg& message) {
  // Returns early without a hub or when no page listener wants log events, so no JSON is built for
  // nobody.
  if (!events_ || !events_->has_listeners(kLogEvent)) return;
  // Levels as the page's log listeners number them: 1 trace ... 5 error.
  int level = 1;
  switch (message.level) {
    case spdlog::level::trace:
      level = 1;
      break;
    case spdlog::level::debug:
      level = 2;
      break;
    case spdlog::level::info:
      level = 3;
      break;
    case spdlog::level::warn:
      level = 4;
      break;
    // Error, critical and off all map to 5.
    default:
      level = 5;
      break;
  }
  events_->emit(kLogEvent,
                Json{{"level", level},
                     {"message", std::string(message.payload.begin(), message.payload.end())}});
}

std::shared_ptr<spdlog::logger> install_host_logger(const LogSettings& settings) {
  std::vector<spdlog::sink_ptr> sinks;
  sinks.push_back(std::make_shared<spdlog::sinks::stdout_sink_mt>());
  if (!settings.file.empty()) {
    try {
      make_private_folder(settings.file.parent_path());
      // Readable by its owner only, also when it starts over or was made wider before.
      spdlog::file_event_handlers private_file;
      private_file.after_open = [](const spdlog::filename_t&, std::FILE* file) {
        ::fchmod(::fileno(file), 0600);
      };
      // No numbered copies: on reaching the size the file starts over.
      sinks.push_back(std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
          settings.file.string(), settings.rotate_bytes, 0, false, private_file));
    } catch (const std::exception& error) {
      // Failing to make the folder or to open the file only drops the file sink; the other sinks
      // are still installed.
      std::cerr << "orbisk: cannot open the log file " << settings.file << ": " << error.what()
                << "\n";
    }
  }
  if (settings.page_events) sinks.push_back(std::make_shared<PageLogSink>(settings.page_events));
  auto logger = std::make_shared<spdlog::logger>("orbisk", sinks.begin(), sinks.end());
  logger->set_level(spdlog::level::debug);
  logger->set_pattern("[%Y-%m-%d][%H:%M:%S][%n][%l] %v");
  // Every message the logger lets through (debug and above) is flushed at once, so the file holds
  // each line before the next one.
  logger->flush_on(spdlog::level::debug);
  // Making it the default routes the free spdlog::info calls, such as the one in log/log, through
  // these sinks.
  spdlog::set_default_logger(logger);
  return logger;
}

void LoggingService::register_operations(Router& router) {
  router.add("log/log", [](const Json& args, Reply reply) {
    spdlog::info("[page] {}", text_argument(args, "message", "log/log"));
    reply.resolve();
  });
}

}  // namespace orbisk
