/*
 * Starts the real service in-process for tests and talks to it over loopback. TestService owns a
 * temporary data folder, and optionally a fake web build; launch builds a Config from them and
 * records the ports the service bound, so restart can bind the same ones. Each HTTP call opens its
 * own connection, sends one request and turns the answer into a Reply with parsed JSON and
 * lower-cased headers. The account helpers chain these calls and read tokens from the dev outbox.
 * SocketClient runs a WebSocket on its own I/O thread: reads and writes happen only there, while
 * received frames and the close state sit behind a mutex and condition variable that the test
 * thread waits on.
 */
#include "support/test_kit.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>

namespace orbisk::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;

namespace {
// The folder name is the prefix plus two random_device draws, so concurrent test runs get distinct
// folders. create_directories also succeeds when the path already exists.
std::filesystem::path temp_dir(const char* prefix) {
  std::random_device rd;
  auto dir = std::filesystem::temp_directory_path() /
             (std::string(prefix) + std::to_string(rd()) + std::to_string(rd()));
  std::filesystem::create_directories(dir);
  return dir;
}

// The body is parsed without exceptions, so a non-JSON body leaves json null instead of throwing.
// Header names are lower-cased, so Reply::header lookups must use lower case; when a name repeats,
// the last value wins.
Reply to_reply(bhttp::response<bhttp::string_body>& res) {
  Reply r;
  r.status = static_cast<int>(res.result_int());
  r.body = res.body();
  r.json = json::parse(r.body, nullptr, false);
  if (r.json.is_discarded()) r.json = nullptr;
  for (const auto& f : res) {
    std::string name(f.name_string());
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    r.headers[name] = std::string(f.value());
  }
  return r;
}
}  // namespace

TestService::TestService() : TestService(Options{}) {}

TestService::TestService(Options options) : options_(options) {
  // launch copies dir_ and ui_dir_ into the Config, so both folders are created here before it
  // runs.
  dir_ = temp_dir("orbisk-service-test-");
  if (options_.with_ui) {
    // site/web is the web build; site/outside.txt lies right beside it (one
    // ".." away), and two symbolic links inside the build point at it.
    const auto site = temp_dir("orbisk-ui-test-");
    ui_dir_ = site / "web";
    std::filesystem::create_directories(ui_dir_ / "assets");
    std::ofstream(ui_dir_ / "index.html")
        << "<!doctype html><title>Orbisk</title><div id=root></div>";
    std::ofstream(ui_dir_ / "assets" / "app.js") << "console.log('orbisk');";
    std::ofstream(site / "outside.txt") << "secret";
    std::filesystem::create_symlink(site / "outside.txt", ui_dir_ / "assets" / "link.txt");
    std::filesystem::create_directory_symlink(site, ui_dir_ / "linked");
  }
  launch();
}

void TestService::launch() {
  Config c;
  // First start: any free port; a restart binds the ports it had again.
  c.port = port_;
  c.ui_port = ui_port_;
  // Any free UI port is allowed only on the first start with a UI. After that, ui_port_ holds the
  // bound port, so a restart asks for that exact one.
  c.ui_port_any = options_.with_ui && ui_port_ == 0;
  c.data_dir = dir_;
  c.ui_dir = ui_dir_;
  c.dev = options_.dev;
  c.seed_demo = options_.seed_demo;
  c.billing = options_.billing;
  // Service logging is silenced unless ORBISK_TEST_VERBOSE is set to any value.
  c.quiet = std::getenv("ORBISK_TEST_VERBOSE") == nullptr;
  c.fast_password_hash = true;
  c.threads = 2;
  // configure runs last, so a test can override any field set above, ports and data_dir included.
  if (options_.configure) options_.configure(c);
  service_ = std::make_unique<Service>(c);
  service_->start();
  // Reads back the ports actually bound; when 0 was asked for, the system picked them, and restart
  // reuses these values.
  port_ = service_->port();
  ui_port_ = service_->ui_port();
}

TestService::~TestService() {
  // The service is stopped before its folders are removed. The error_code overloads keep a failed
  // removal from throwing inside the destructor.
  stop();
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
  // ui_dir_ is the web folder one level below the site folder, so removing its parent also removes
  // outside.txt and both symbolic links.
  if (!ui_dir_.empty()) std::filesystem::remove_all(ui_dir_.parent_path(), ec);
}

void TestService::stop() {
  // A second stop does nothing, because service_ is already null after reset. port(), ui_port()
  // and state() dereference service_, so they need a running service.
  if (service_) service_->stop();
  service_.reset();
}

void TestService::restart() {
  // dir_ and the recorded ports are kept, so the new service opens the same data and listens where
  // existing clients expect.
  stop();
  launch();
}

Reply TestService::request(const std::string& method, const std::string& target,
                           const std::optional<json>& body, const std::string& token,
                           const std::map<std::string, std::string>& headers) {
  // Each call uses a fresh io_context and connection; the version 11 means HTTP/1.1. Connect,
  // write and read throw on failure, since no error_code is passed.
  asio::io_context ioc;
  beast::tcp_stream stream(ioc);
  stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port()));
  bhttp::request<bhttp::string_body> req(bhttp::string_to_verb(method), target, 11);
  req.set(bhttp::field::host, host());
  if (!token.empty()) req.set(bhttp::field::authorization, "Bearer " + token);
  // Extra headers are set after Authorization, so a same-named entry replaces it. A JSON body then
  // sets Content-Type over any custom one.
  for (const auto& [k, v] : headers) req.set(k, v);
  if (body) {
    req.set(bhttp::field::content_type, "application/json");
    req.body() = body->dump();
  }
  req.prepare_payload();
  bhttp::write(stream, req);
  beast::flat_buffer buffer;
  bhttp::response_parser<bhttp::string_body> parser;
  // Raises the response body limit to 64 MiB, so large answers are read whole instead of failing
  // the parse.
  parser.body_limit(64 * 1024 * 1024);
  bhttp::read(stream, buffer, parser);
  auto res = parser.release();
  beast::error_code ec;
  stream.socket().shutdown(tcp::socket::shutdown_both, ec);
  return to_reply(res);
}

Reply TestService::raw(const std::string& bytes, std::uint16_t port) {
  asio::io_context ioc;
  beast::tcp_stream stream(ioc);
  // A port of 0 selects the API port, so the same helper can also aim at the UI port.
  stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port ? port : this->port()));
  // The bytes go out exactly as given, with no Host or length added.
  asio::write(stream, asio::buffer(bytes));
  beast::flat_buffer buffer;
  bhttp::response<bhttp::string_body> res;
  beast::error_code ec;
  // The read is bounded at 10 seconds, so a silent service cannot hang the test. Any read error,
  // timeout included, returns status -1 with the error text as body and null JSON.
  stream.expires_after(std::chrono::seconds(10));
  bhttp::read(stream, buffer, res, ec);
  if (ec) return Reply{-1, ec.message(), nullptr, {}};
  return to_reply(res);
}

Account TestService::signup(const std::string& email, const std::string& org_name,
                            const std::string& invitation) {
  // Every signup uses the same password, which is also login's default. lastName is the first
  // three characters of the email, or the whole email if it is shorter.
  json body{{"email", email},
            {"password", "orbisk-test-pw"},
            {"firstName", "Test"},
            {"lastName", email.substr(0, 3)},
            {"timezone", "UTC"}};
  // orgName and invitationToken are sent only when non-empty.
  if (!org_name.empty()) body["orgName"] = org_name;
  if (!invitation.empty()) body["invitationToken"] = invitation;
  auto r = post("/auth/signup", body);
  // EXPECT is non-fatal: on a non-201 answer the test is marked failed but goes on with an empty
  // Account.
  EXPECT_EQ(r.status, 201) << r.body;
  if (r.status != 201) return {};
  return Account{email, "orbisk-test-pw", r.json["token"], r.json["userId"], r.json["orgId"]};
}

Account TestService::login(const std::string& email, const std::string& password) {
  auto r = post("/auth/login",
                {{"email", email}, {"password", password}, {"explicitWorkspaceSelection", true}});
  EXPECT_EQ(r.status, 200) << r.body;
  if (r.status != 200) return {};
  return Account{email, password, r.json["token"], r.json["userId"], r.json["orgId"]};
}

std::string TestService::switch_org(const Account& a, const std::string& org_id) {
  auto r = post("/auth/switch-org", {{"orgId", org_id}}, a.token);
  EXPECT_EQ(r.status, 200) << r.body;
  // value() yields an empty string when the answer object has no token field.
  return r.json.value("token", "");
}

json TestService::outbox() { return get("/dev/outbox").json["messages"]; }

std::string TestService::general_channel(const Account& a) {
  auto r = get("/chat/channels", a.token);
  for (const auto& c : r.json["channels"]) {
    if (c["name"] == "general") return c["id"];
  }
  // ADD_FAILURE records a failure without stopping the test; the empty id then flows into later
  // requests.
  ADD_FAILURE() << "no general channel: " << r.body;
  return "";
}

Account TestService::join(const Account& inviter, const std::string& email) {
  auto sent =
      post("/invitations/send", {{"orgId", inviter.org_id}, {"emails", {email}}}, inviter.token);
  EXPECT_EQ(sent.status, 200) << sent.body;
  // The invitation token is taken from the outbox right after sending, and signup gets no org
  // name, only the invitation.
  return signup(email, "", newest_invitation_to(email));
}

std::string TestService::newest_invitation_to(const std::string& email) {
  const auto mails = outbox();
  // The outbox is walked from its end, so the last matching entry in the list is returned.
  for (auto it = mails.rbegin(); it != mails.rend(); ++it) {
    if ((*it)["kind"] == "invitation" && (*it)["to"] == email) return (*it)["data"]["token"];
  }
  return "";
}

std::string TestService::newest_reset_code() {
  const auto mails = outbox();
  for (auto it = mails.rbegin(); it != mails.rend(); ++it) {
    if ((*it)["kind"] == "reset-code") return (*it)["data"]["code"];
  }
  return "";
}

TempFolder::TempFolder(const std::string& prefix)
    : dir(std::filesystem::temp_directory_path() /
          (prefix + "-" + std::to_string(std::random_device{}()))) {
  std::filesystem::create_directories(dir);
}

TempFolder::~TempFolder() {
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

std::string base64(const std::string& bytes) {
  const auto variant = sodium_base64_VARIANT_ORIGINAL;
  // sodium_base64_encoded_len also counts the terminating zero. For example, 3 input bytes give 4
  // characters plus 1, so out starts 5 long and is cut to 4.
  std::string out(sodium_base64_encoded_len(bytes.size(), variant), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), variant);
  out.resize(out.size() - 1);  // the terminating zero
  return out;
}

// ---- socket client ----

struct SocketClient::Impl {
  asio::io_context ioc;
  websocket::stream<beast::tcp_stream> ws{ioc};
  beast::flat_buffer buffer;
  std::thread thread;
  std::mutex mutex;
  std::condition_variable cv;
  // Frames received but not yet taken by next(). Guarded by mutex together with closed, and
  // signalled through cv.
  std::deque<json> frames;
  std::optional<Closed> closed;
  // Text waiting to be sent. It is touched only on the I/O thread, so it needs no lock.
  std::deque<std::string> outgoing;
  // True while an async_write is in flight; the stream allows only one write at a time.
  bool writing = false;

  void read() {
    // Each completed read starts the next, so one read stays pending until an error ends the
    // chain.
    ws.async_read(buffer, [this](beast::error_code ec, std::size_t) {
      std::lock_guard lock(mutex);
      if (ec) {
        // Any error, whether a close frame or a dropped socket, ends reading. It stores the close
        // reason the stream recorded and wakes every waiter.
        closed = Closed{static_cast<int>(ws.reason().code),
                        std::string(ws.reason().reason.data(), ws.reason().reason.size())};
        cv.notify_all();
        return;
      }
      auto text = beast::buffers_to_string(buffer.data());
      // The buffer is emptied after each message, so the next read starts clean.
      buffer.consume(buffer.size());
      auto j = json::parse(text, nullptr, false);
      // Text that is not JSON is kept as a JSON string. next() still returns it, and wait_for
      // skips it as a non-object.
      frames.push_back(j.is_discarded() ? json(text) : j);
      cv.notify_all();
      read();
    });
  }

  void write_next() {
    if (outgoing.empty()) {
      writing = false;
      return;
    }
    writing = true;
    // The buffer points into outgoing.front(). push_back on a deque leaves existing elements in
    // place, so the buffer stays valid until the handler pops it.
    ws.async_write(asio::buffer(outgoing.front()), [this](beast::error_code ec, std::size_t) {
      outgoing.pop_front();
      if (ec) {
        // A failed write drops everything queued and clears writing, so a later send_text starts a
        // new chain.
        outgoing.clear();
        writing = false;
        return;
      }
      write_next();
    });
  }
};

SocketClient::SocketClient(std::uint16_t port, const std::string& origin, const std::string& host)
    : impl_(std::make_unique<Impl>()) {
  beast::get_lowest_layer(impl_->ws).connect(
      tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  // The decorator adds an Origin header to the upgrade request only when an origin is given.
  impl_->ws.set_option(websocket::stream_base::decorator([origin](websocket::request_type& req) {
    if (!origin.empty()) req.set(bhttp::field::origin, origin);
  }));
  // The handshake runs synchronously on the caller's thread, before the I/O thread exists, and
  // throws if refused.
  impl_->ws.handshake(host.empty() ? "127.0.0.1:" + std::to_string(port) : host, "/chat/ws");
  impl_->ws.read_message_max(64 * 1024 * 1024);
  // The first read is queued before run() starts, so the io_context has work and run() does not
  // return at once.
  impl_->read();
  impl_->thread = std::thread([this] { impl_->ioc.run(); });
}

SocketClient::~SocketClient() {
  // Closing is posted to the I/O thread so the socket is never used from two threads. The pending
  // read then fails, no work remains, run() returns and join completes.
  asio::post(impl_->ioc, [this] {
    beast::error_code ec;
    beast::get_lowest_layer(impl_->ws).socket().close(ec);
  });
  impl_->thread.join();
}

void SocketClient::send(const json& frame) { send_text(frame.dump()); }

void SocketClient::send_text(const std::string& text) {
  // text is copied into the handler and the queue changes on the I/O thread only. A write chain
  // starts only if none is running.
  asio::post(impl_->ioc, [this, text] {
    impl_->outgoing.push_back(text);
    if (!impl_->writing) impl_->write_next();
  });
}

std::optional<json> SocketClient::next(std::chrono::milliseconds wait) {
  std::unique_lock lock(impl_->mutex);
  // Wakes on a new frame or on close. After close, frames already queued are still returned before
  // nullopt.
  if (!impl_->cv.wait_for(lock, wait, [this] { return !impl_->frames.empty() || impl_->closed; }))
    return std::nullopt;
  if (impl_->frames.empty()) return std::nullopt;
  auto f = impl_->frames.front();
  impl_->frames.pop_front();
  return f;
}

std::optional<json> SocketClient::wait_for(const std::string& type,
                                           std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (std::chrono::steady_clock::now() < deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    auto f = next(left);
    // Stops early when next() times out, or when the socket closed with no frames left.
    if (!f) return std::nullopt;
    // Frames of other types are popped and lost, so a later next() will not see them.
    if (f->is_object() && f->value("type", "") == type) return f;
  }
  return std::nullopt;
}

std::vector<json> SocketClient::collect(const std::string& type, std::chrono::milliseconds wait) {
  std::vector<json> out;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (true) {
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) break;
    auto f = next(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now));
    if (!f) break;
    // Keeps every matching frame until the deadline; like wait_for, it drops the rest.
    if (f->is_object() && f->value("type", "") == type) out.push_back(*f);
  }
  return out;
}

std::optional<Closed> SocketClient::closed(std::chrono::milliseconds wait) {
  std::unique_lock lock(impl_->mutex);
  impl_->cv.wait_for(lock, wait, [this] { return impl_->closed.has_value(); });
  // Returns the close state even after a timeout, so nullopt means no close was seen within wait.
  return impl_->closed;
}

bool SocketClient::authenticate(const std::string& token) {
  send({{"type", "auth"}, {"token", token}, {"timezone", "UTC"}});
  // Frames before "authenticated" are discarded; a refusal shows up as no such frame within the
  // default 3 seconds.
  return wait_for("authenticated").has_value();
}

}  // namespace orbisk::test
