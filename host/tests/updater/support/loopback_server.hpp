// A small HTTP/1.1 server on 127.0.0.1 for the updater's tests: fixed answers
// per path, every request recorded.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orbisk::updater::testing {

struct CannedResponse {
  int status = 200;
  std::string body;
  std::string content_type = "application/octet-stream";
  bool send_length = true;  // false: no Content-Length, the body ends when the connection closes
  // Above zero: the body is sent one byte at a time with this pause between bytes.
  std::chrono::milliseconds trickle{0};
};

struct RecordedRequest {
  std::string target;                          // path and query
  std::map<std::string, std::string> headers;  // names in lower case
};

class LoopbackServer {
 public:
  LoopbackServer();
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  void route(const std::string& path, CannedResponse response);
  std::string url(const std::string& path_and_query) const;
  std::vector<RecordedRequest> requests() const;

 private:
  void serve();
  void answer(int client);

  int listener_ = -1;
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::map<std::string, CannedResponse> routes_;
  std::vector<RecordedRequest> requests_;
  std::thread thread_;
};

}  // namespace orbisk::updater::testing
