#include "support/loopback_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace orbisk::updater::testing {

LoopbackServer::LoopbackServer() {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (listener_ < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, which getsockname reads back below.
  address.sin_port = 0;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 16) != 0) {
    ::close(listener_);
    throw std::runtime_error("bind/listen failed");
  }
  socklen_t length = sizeof address;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  // Started last, after listener_ and port_ are set, since serve() blocks on listener_ at once.
  thread_ = std::thread([this] { serve(); });
}

LoopbackServer::~LoopbackServer() {
  ::shutdown(listener_, SHUT_RDWR);
  // Also waits for a response in progress, including a trickling one, to finish or fail.
  thread_.join();
  ::close(listener_);
}

void LoopbackServer::route(const std::string& path, CannedResponse response) {
  std::lock_guard lock(mutex_);
  // A later call for the same path replaces the earlier answer; tests use this to switch the feed
  // from an error to a valid record.
  routes_[path] = std::move(response);
}

std::string LoopbackServer::url(const std::string& path_and_query) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path_and_query;
}

std::vector<RecordedRequest> LoopbackServer::requests() const {
  std::lock_guard lock(mutex_);
  // Returns a copy, so callers can inspect it while the server thread keeps appending.
  return requests_;
}

void LoopbackServer::serve() {
  while (true) {
    int client = ::accept(listener_, nullptr, nullptr);
    if (client < 0) return;  // the listener was shut down
    // Connections are answered in turn, so a trickling body delays every other client.
    answer(client);
    ::close(client);
  }
}

void LoopbackServer::answer(int client) {
  std::string head;
  char buffer[4096];
  // Only the head is read, and a request body is never consumed. A peer that closes before the
  // blank line gets no answer.
  while (head.find("\r\n\r\n") == std::string::npos) {
    ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    head.append(buffer, static_cast<std::size_t>(n));
  }

  RecordedRequest request;
  std::size_t line_end = head.find("\r\n");
  std::string request_line = head.substr(0, line_end);
  std::size_t first_space = request_line.find(' ');
  // For "GET /update?v=1 HTTP/1.1" the text between the first and last spaces is "/update?v=1".
  request.target = request_line.substr(first_space + 1, request_line.rfind(' ') - first_space - 1);
  std::size_t pos = line_end + 2;
  while (true) {
    std::size_t end = head.find("\r\n", pos);
    // The empty line after the last header gives end == pos, which ends the header block.
    if (end == pos || end == std::string::npos) break;
    std::string line = head.substr(pos, end - pos);
    std::size_t colon = line.find(':');
    std::string name = line.substr(0, colon);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    request.headers[name] = value;
    pos = end + 2;
  }

  // Unrouted paths answer 404 with a short text body and its length.
  CannedResponse response{404, "not found", "text/plain", true};
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    // The query is dropped only for the lookup, so "/update?v=1" matches the route "/update" while
    // the record keeps the full target.
    std::string path = request.target.substr(0, request.target.find('?'));
    if (auto it = routes_.find(path); it != routes_.end()) response = it->second;
  }

  std::string out = "HTTP/1.1 " + std::to_string(response.status) + " Canned\r\n";
  out += "Content-Type: " + response.content_type + "\r\n";
  // A 204 answer never carries a length or a body. With send_length false, closing the write side
  // marks the end of the body.
  if (response.send_length && response.status != 204) {
    out += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
  }
  out += "Connection: close\r\n\r\n";
  // A trickled body is kept out of this first write and sent byte by byte below. Any
  // Content-Length still counts the whole body.
  const bool trickle = response.trickle.count() > 0;
  if (response.status != 204 && !trickle) out += response.body;
  auto send_all = [client](std::string_view bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      // MSG_NOSIGNAL turns a closed client into a failed send instead of a SIGPIPE that would end
      // the test process.
      ssize_t n = ::send(client, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  };
  if (!send_all(out)) return;
  if (trickle) {
    for (const char byte : response.body) {
      std::this_thread::sleep_for(response.trickle);
      if (!send_all(std::string_view(&byte, 1))) return;  // the client gave up
    }
  }
  ::shutdown(client, SHUT_WR);
}

}  // namespace orbisk::updater::testing
