// One streaming HTTP GET over libcurl, as the updater needs it: the response
// head is reported before the first byte of the body, and the body arrives in
// chunks as it is received.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace orbisk::updater {

struct ResponseHead {
  long status = 0;
  std::optional<std::uint64_t> content_length;  // absent when the server sends none
};

struct HttpRequest {
  std::string url;
  std::string accept;
  std::string user_agent;
  bool allow_loopback_http = false;  // applies to redirects as well
  // The body may not exceed this, nor a Content-Length the server announced.
  std::uint64_t max_body_bytes = 0;
  // What the answer is called in messages ("update check answer", "update archive").
  std::string what = "answer";
  // The whole request, from connecting to the last byte.
  std::chrono::milliseconds total_time{std::chrono::minutes(15)};
  // Set from another thread to end the transfer at once.
  const std::atomic<bool>* cancelled = nullptr;
};

struct HttpHandlers {
  // Called once, before any chunk (also for an empty body). Returning false
  // stops the transfer without reading the body.
  std::function<bool(const ResponseHead&)> on_head;
  std::function<void(std::span<const std::uint8_t>)> on_chunk;
};

// Performs the request and answers the final status. Transport failures, a
// body over its limit, a request over its time and a cancelled one, and
// exceptions thrown by the handlers propagate as exceptions (UpdaterError for
// all but the handlers' own).
long http_get(const HttpRequest& request, const HttpHandlers& handlers);

}  // namespace orbisk::updater
