#pragma once
// Test kit: the real service started in-process on port 0 (the system picks
// a free one and the service reports it) with a
// temporary data folder, a small HTTP client and a chat-socket client.
// Beast lives in test_kit.cpp only.
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/service.hpp"

namespace orbisk::test {

using nlohmann::json;

struct Reply {
  int status = 0;
  std::string body;
  nlohmann::json json;                         // null when the body is not JSON
  std::map<std::string, std::string> headers;  // lower-case names
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
};

struct Account {
  std::string email, password, token, user_id, org_id;
};

class TestService {
 public:
  struct Options {
    bool seed_demo = false;
    bool with_ui = false;  // serve a small fake web build on a UI port
    bool dev = true;
    BillingMode billing = BillingMode::open;
    std::function<void(Config&)> configure;  // any other setting (limits, timeouts, ...)
  };
  TestService();
  explicit TestService(Options options);
  ~TestService();

  std::uint16_t port() const { return service_->port(); }
  std::uint16_t ui_port() const { return service_->ui_port(); }
  // The Host header value the service accepts for a port (default: the API port).
  std::string host(std::uint16_t port = 0) const {
    return "127.0.0.1:" + std::to_string(port ? port : this->port());
  }
  const std::filesystem::path& data_dir() const { return dir_; }
  const std::filesystem::path& ui_dir() const { return ui_dir_; }
  SharedState& state() { return service_->state(); }

  // Stops and starts again on the same data folder and the ports it had.
  void restart();
  void stop();

  Reply request(const std::string& method, const std::string& target,
                const std::optional<json>& body = std::nullopt, const std::string& token = "",
                const std::map<std::string, std::string>& headers = {});
  Reply get(const std::string& target, const std::string& token = "") {
    return request("GET", target, {}, token);
  }
  Reply post(const std::string& target, const json& body, const std::string& token = "") {
    return request("POST", target, body, token);
  }
  // Sends bytes as they are and reads one answer (for malformed requests).
  Reply raw(const std::string& bytes, std::uint16_t port = 0);

  Account signup(const std::string& email, const std::string& org_name = "",
                 const std::string& invitation = "");
  Account login(const std::string& email, const std::string& password = "orbisk-test-pw");
  std::string switch_org(const Account& a, const std::string& org_id);
  json outbox();
  std::string general_channel(const Account& a);
  // Invites `email` to the inviter's workspace and signs them up with that invitation.
  Account join(const Account& inviter, const std::string& email);
  // The token of the newest invitation mailed to `email`; empty when there is none.
  std::string newest_invitation_to(const std::string& email);
  // The newest password reset code mailed; empty when there is none.
  std::string newest_reset_code();

 private:
  void launch();
  Options options_;
  std::filesystem::path dir_, ui_dir_;
  std::uint16_t port_ = 0, ui_port_ = 0;
  std::unique_ptr<Service> service_;
};

// A new folder under the system's temporary folder, removed with all it holds.
struct TempFolder {
  explicit TempFolder(const std::string& prefix);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  std::filesystem::path operator/(const std::string& name) const { return dir / name; }
  std::filesystem::path dir;
};

// Standard Base64 with padding and no line breaks, as POST /upload takes a file.
std::string base64(const std::string& bytes);

struct Closed {
  int code = 0;
  std::string reason;
};

// A chat-socket client with its own I/O thread; frames are queued for the test.
class SocketClient {
 public:
  // `host`: the Host header of the upgrade (default: the service's own, 127.0.0.1:port).
  explicit SocketClient(std::uint16_t port, const std::string& origin = "",
                        const std::string& host = "");
  ~SocketClient();
  void send(const json& frame);
  void send_text(const std::string& text);
  // The next frame, or nothing after `wait`.
  std::optional<json> next(std::chrono::milliseconds wait = std::chrono::milliseconds(3000));
  // Skips frames until one of this type arrives.
  std::optional<json> wait_for(const std::string& type,
                               std::chrono::milliseconds wait = std::chrono::milliseconds(3000));
  // Collects frames of this type arriving within `wait`.
  std::vector<json> collect(const std::string& type, std::chrono::milliseconds wait);
  // Waits for the service to close the socket.
  std::optional<Closed> closed(std::chrono::milliseconds wait = std::chrono::milliseconds(3000));
  // auth + wait for "authenticated"; false when refused.
  bool authenticate(const std::string& token);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace orbisk::test
