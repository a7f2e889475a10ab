// bench/service-throughput: messages per second posted over HTTP to the real
// orbisk-service, with 2, 50 and 200 sockets receiving them, and the p50/p99
// delivery latency (post sent -> "message" frame read on a receiving socket).
//
// It starts build/bin/orbisk-service on loopback port 0 (it reports the port it got) with a
// temporary data folder, signs up one poster and N receivers (all members of one workspace, each
// with its own socket), posts messages from P concurrent keep-alive HTTP connections and waits
// until every socket has every message. Bounded: a fixed message count per run and a 120 s cap.
// Loopback only.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

extern char** environ;

namespace {

std::uint16_t g_port = 0;

std::int64_t now_us() {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch())
      .count();
}

std::string host() { return "127.0.0.1:" + std::to_string(g_port); }

// One keep-alive HTTP connection.
class Http {
 public:
  Http() : stream_(ioc_) {
    stream_.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), g_port));
  }
  json call(bhttp::verb verb, const std::string& target, const json& body = nullptr,
            const std::string& token = "", int* status = nullptr) {
    bhttp::request<bhttp::string_body> req(verb, target, 11);
    req.set(bhttp::field::host, host());
    req.keep_alive(true);
    if (!token.empty()) req.set(bhttp::field::authorization, "Bearer " + token);
    if (!body.is_null()) {
      req.set(bhttp::field::content_type, "application/json");
      req.body() = body.dump();
    }
    req.prepare_payload();
    bhttp::write(stream_, req);
    bhttp::response<bhttp::string_body> res;
    bhttp::read(stream_, buffer_, res);
    if (status) *status = static_cast<int>(res.result_int());
    return json::parse(res.body(), nullptr, false);
  }

 private:
  asio::io_context ioc_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
};

struct Receiver {
  websocket::stream<beast::tcp_stream> ws;
  beast::flat_buffer buffer;
  std::vector<std::int64_t>* latencies = nullptr;
  std::atomic<int>* received = nullptr;
  explicit Receiver(asio::io_context& ioc) : ws(ioc) {}
};

void read_loop(const std::shared_ptr<Receiver>& r) {
  r->ws.async_read(r->buffer, [r](beast::error_code ec, std::size_t) {
    if (ec) return;
    const auto t = now_us();
    auto data = r->buffer.data();
    std::string_view text(static_cast<const char*>(data.data()), data.size());
    // Cheap scan instead of a full parse: the bench must not starve the service.
    if (text.find("\"type\":\"message\"") != std::string_view::npos) {
      const auto at = text.find("bench-");
      if (at != std::string_view::npos) {
        const auto sent = std::strtoll(std::string(text.substr(at + 6, 20)).c_str(), nullptr, 10);
        r->latencies->push_back(t - sent);
        r->received->fetch_add(1);
      }
    }
    r->buffer.consume(r->buffer.size());
    read_loop(r);
  });
}

struct Result {
  int sockets, messages;
  double seconds, post_rate, p50_ms, p99_ms, max_ms;
  bool complete;
};

double percentile(std::vector<std::int64_t>& v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return static_cast<double>(v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))]) /
         1000.0;
}

Result run(int sockets, int messages, int posters) {
  Http admin;
  const std::string tag = std::to_string(sockets) + "-" + std::to_string(std::random_device{}());
  auto owner = admin.call(bhttp::verb::post, "/auth/signup",
                          {{"email", "poster-" + tag + "@bench.test"},
                           {"password", "bench-pw"},
                           {"firstName", "Poster"},
                           {"lastName", "Bench"},
                           {"orgName", "Bench " + tag}});
  const std::string token = owner["token"], org = owner["orgId"];
  for (int first = 0; first < sockets; first += 100) {  // the service takes 100 addresses per call
    json emails = json::array();
    for (int i = first; i < std::min(sockets, first + 100); ++i) {
      emails.push_back("r" + std::to_string(i) + "-" + tag + "@bench.test");
    }
    admin.call(bhttp::verb::post, "/invitations/send", {{"orgId", org}, {"emails", emails}}, token);
  }
  auto outbox = admin.call(bhttp::verb::get, "/dev/outbox");
  std::vector<std::string> receiver_tokens;
  for (const auto& m : outbox["messages"]) {
    if (m["kind"] != "invitation" || m["data"]["orgId"] != org) continue;
    auto r = admin.call(bhttp::verb::post, "/auth/signup",
                        {{"email", m["to"]},
                         {"password", "bench-pw"},
                         {"firstName", "R"},
                         {"lastName", "B"},
                         {"invitationToken", m["data"]["token"]}});
    receiver_tokens.push_back(r["token"]);
  }
  std::string channel;
  const auto channels = admin.call(bhttp::verb::get, "/chat/channels", nullptr, token);
  for (const auto& c : channels["channels"]) {
    if (c["name"] == "general") channel = c["id"];
  }

  asio::io_context ioc;
  std::vector<std::vector<std::int64_t>> latencies(receiver_tokens.size());
  std::atomic<int> received{0};
  std::vector<std::shared_ptr<Receiver>> receivers;
  for (std::size_t i = 0; i < receiver_tokens.size(); ++i) {
    auto r = std::make_shared<Receiver>(ioc);
    latencies[i].reserve(static_cast<std::size_t>(messages));
    r->latencies = &latencies[i];
    r->received = &received;
    beast::get_lowest_layer(r->ws).connect(
        tcp::endpoint(asio::ip::make_address("127.0.0.1"), g_port));
    r->ws.handshake(host(), "/chat/ws");
    r->ws.write(asio::buffer(json{{"type", "auth"}, {"token", receiver_tokens[i]}}.dump()));
    beast::flat_buffer b;
    r->ws.read(b);  // "authenticated"
    receivers.push_back(r);
  }
  for (auto& r : receivers) read_loop(r);
  std::thread io([&] { ioc.run(); });

  const auto expected = messages * static_cast<int>(receivers.size());
  const auto start = Clock::now();
  std::atomic<int> next{0};
  std::atomic<bool> failed{false};
  if (channel.empty() || receiver_tokens.size() != static_cast<std::size_t>(sockets)) {
    std::fprintf(stderr, "setup failed: channel '%s', %zu receivers\n", channel.c_str(),
                 receiver_tokens.size());
  }
  std::vector<std::thread> threads;
  for (int p = 0; p < posters; ++p) {
    threads.emplace_back([&] {
      Http http;
      const auto target = "/chat/channels/" + channel + "/messages";
      while (next.fetch_add(1) < messages) {
        http.call(bhttp::verb::post, target,
                  {{"text", "<p>bench-" + std::to_string(now_us()) + "</p>"}}, token);
      }
    });
  }
  for (auto& t : threads) t.join();
  const auto posted = Clock::now();
  const auto deadline = start + std::chrono::seconds(120);
  while (received.load() < expected && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const auto done = Clock::now();
  ioc.stop();
  io.join();

  std::vector<std::int64_t> all;
  for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
  Result res{};
  res.sockets = sockets;
  res.messages = messages;
  res.seconds = std::chrono::duration<double>(done - start).count();
  res.post_rate = messages / std::chrono::duration<double>(posted - start).count();
  res.complete = received.load() >= expected;
  res.p50_ms = percentile(all, 0.50);
  res.p99_ms = percentile(all, 0.99);
  res.max_ms = all.empty() ? 0 : static_cast<double>(all.back()) / 1000.0;
  return res;
}

}  // namespace

int main(int argc, char** argv) {
  std::string binary = argc > 1 ? argv[1] : "build/bin/orbisk-service";
  int posters = argc > 2 ? std::atoi(argv[2]) : 4;
  const auto dir = std::filesystem::temp_directory_path() /
                   ("orbisk-bench-" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(dir);
  // The service binds any free port and names it in the ports file.
  const auto ports_file = dir / "ports.json";
  const std::string data = (dir / "data").string();
  std::vector<std::string> args = {binary,
                                   "--port",
                                   "0",
                                   "--ui-port",
                                   "0",
                                   "--ports-file",
                                   ports_file.string(),
                                   "--data",
                                   data,
                                   "--dev",
                                   "--fast-password-hash",
                                   "--sockets-per-address",
                                   "1000"};
  std::vector<char*> cargs;
  for (auto& a : args) cargs.push_back(a.data());
  cargs.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY,
                                   0);  // keeps its request log, unread
  pid_t pid = 0;
  if (posix_spawn(&pid, binary.c_str(), &actions, nullptr, cargs.data(), environ) != 0) {
    std::cerr << "cannot start " << binary << "\n";
    return 1;
  }
  for (int i = 0; i < 200 && g_port == 0; ++i) {
    if (std::filesystem::exists(ports_file)) {
      std::ifstream in(ports_file);
      g_port = json::parse(in, nullptr, false).value("port", 0);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  if (g_port == 0) {
    std::cerr << "orbisk-service did not report its port\n";
    kill(pid, SIGTERM);
    return 1;
  }
  for (int i = 0; i < 200; ++i) {
    try {
      Http probe;
      if (probe.call(bhttp::verb::get, "/health")["status"] == "ok") break;
    } catch (...) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::printf("orbisk-service throughput: %d concurrent HTTP posters, loopback, %u cores\n",
              posters, std::thread::hardware_concurrency());
  std::printf("%8s %9s %10s %12s %10s %10s %10s %s\n", "sockets", "messages", "seconds",
              "posted msg/s", "p50 ms", "p99 ms", "max ms", "deliveries/s");
  int rc = 0;
  for (auto [sockets, messages] : {std::pair{2, 2000}, std::pair{50, 1000}, std::pair{200, 500}}) {
    auto r = run(sockets, messages, posters);
    std::printf("%8d %9d %10.2f %12.0f %10.2f %10.2f %10.2f %.0f%s\n", r.sockets, r.messages,
                r.seconds, r.post_rate, r.p50_ms, r.p99_ms, r.max_ms,
                r.messages * r.sockets / r.seconds, r.complete ? "" : " (INCOMPLETE)");
    std::fflush(stdout);
    if (!r.complete) rc = 1;
  }
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  std::filesystem::remove_all(dir);
  return rc;
}
