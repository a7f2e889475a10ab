// bench/service-throughput: how fast orbisk-service stores posted messages and fans them out to
// member sockets, printed side by side for two builds of the service (e.g. the last release and
// this tree) on the same machine in the same run.
//
// For each binary it starts the service on loopback port 0 (it reports the port it got) with a
// temporary data folder, signs up one poster and 50 members of one workspace and measures:
//   - persisted posts/s with no socket open (the members exist, nobody listens);
//   - paced load with every member's socket open: 200, 400 and 600 posts/s (10,000, 20,000 and
//     30,000 deliveries/s), the p50/p99/max delivery latency (post sent -> "message" frame read);
//   - overload: 16 posters as fast as the service answers. The figures say whether the service
//     stays responsive (delivery latency, GET /health latency measured meanwhile) or builds queues.
// Bounded: a fixed message count per step and a 120 s cap. Loopback only. Each step also prints
// the service's CPU time per post, which varies less from run to run on a shared machine than
// the rates do. ORBISK_BENCH_PERSISTED_ONLY=N runs only the first step, with N posts.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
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

constexpr int kMembers = 50;

std::int64_t now_us() {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch())
      .count();
}

// One keep-alive HTTP connection.
class Http {
 public:
  explicit Http(std::uint16_t port) : port_(port), stream_(ioc_) {
    stream_.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  }
  json call(bhttp::verb verb, const std::string& target, const json& body = nullptr,
            const std::string& token = "", int* status = nullptr) {
    bhttp::request<bhttp::string_body> req(verb, target, 11);
    req.set(bhttp::field::host, "127.0.0.1:" + std::to_string(port_));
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
  std::uint16_t port_;
  asio::io_context ioc_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
};

// A running orbisk-service with its own temporary data folder.
class Service {
 public:
  explicit Service(const std::string& binary)
      : dir_(std::filesystem::temp_directory_path() /
             ("orbisk-bench-" + std::to_string(std::random_device{}()))) {
    std::filesystem::create_directories(dir_);
    const auto ports_file = dir_ / "ports.json";
    std::vector<std::string> args = {binary,
                                     "--port",
                                     "0",
                                     "--ui-port",
                                     "0",
                                     "--ports-file",
                                     ports_file.string(),
                                     "--data",
                                     (dir_ / "data").string(),
                                     "--dev",
                                     "--fast-password-hash",
                                     "--sockets-per-address",
                                     "1000"};
    std::vector<char*> cargs;
    for (auto& a : args) cargs.push_back(a.data());
    cargs.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Its request log goes nowhere: writing it is part of the cost, reading it is not.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid_, binary.c_str(), &actions, nullptr, cargs.data(), environ) != 0)
      throw std::runtime_error("cannot start " + binary);
    posix_spawn_file_actions_destroy(&actions);
    for (int i = 0; i < 400 && port == 0; ++i) {
      if (std::filesystem::exists(ports_file)) {
        std::ifstream in(ports_file);
        port = json::parse(in, nullptr, false).value("port", std::uint16_t{0});
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }
    if (port == 0) throw std::runtime_error(binary + " did not report its port");
  }
  ~Service() {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // CPU time the service has used so far (user + system, all threads), in ms.
  double cpu_ms() const {
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string line;
    std::getline(stat, line);
    // Fields after the command's closing parenthesis; utime and stime are the 12th and 13th.
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 1; i <= 13 && rest >> field; ++i)
      if (i >= 12) ticks += std::stod(field);
    return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  }

  std::uint16_t port = 0;

 private:
  std::filesystem::path dir_;
  pid_t pid_ = 0;
};

// One workspace: a poster and `members` others, all in its "general" channel.
struct Workspace {
  std::string token, channel;
  std::vector<std::string> member_tokens;
};

Workspace make_workspace(std::uint16_t port, int members) {
  Http admin(port);
  Workspace w;
  const std::string tag = std::to_string(std::random_device{}());
  auto owner = admin.call(bhttp::verb::post, "/auth/signup",
                          {{"email", "poster-" + tag + "@bench.test"},
                           {"password", "bench-pw"},
                           {"firstName", "Poster"},
                           {"lastName", "Bench"},
                           {"orgName", "Bench " + tag}});
  w.token = owner["token"];
  const std::string org = owner["orgId"];
  json emails = json::array();
  for (int i = 0; i < members; ++i)
    emails.push_back("r" + std::to_string(i) + "-" + tag + "@bench.test");
  int status = 0;
  const auto sent = admin.call(bhttp::verb::post, "/invitations/send",
                               json{{"orgId", org}, {"emails", emails}}, w.token, &status);
  if (sent.value("sent", 0) != members)
    throw std::runtime_error("invitations (" + std::to_string(status) + "): " + sent.dump());
  // Each answer held in a variable: a range over a member of a temporary reads freed memory.
  const auto outbox = admin.call(bhttp::verb::get, "/dev/outbox");
  for (const auto& m : outbox["messages"]) {
    if (m["kind"] != "invitation" || m["data"]["orgId"] != org) continue;
    auto r = admin.call(bhttp::verb::post, "/auth/signup",
                        {{"email", m["to"]},
                         {"password", "bench-pw"},
                         {"firstName", "R"},
                         {"lastName", "B"},
                         {"invitationToken", m["data"]["token"]}});
    if (!r.contains("token")) throw std::runtime_error("member sign-up refused: " + r.dump());
    w.member_tokens.push_back(r["token"]);
  }
  const auto channels = admin.call(bhttp::verb::get, "/chat/channels", nullptr, w.token);
  for (const auto& c : channels["channels"])
    if (c["name"] == "general") w.channel = c["id"];
  if (w.channel.empty() || w.member_tokens.size() != static_cast<std::size_t>(members))
    throw std::runtime_error("workspace set-up failed: " + std::to_string(w.member_tokens.size()) +
                             " of " + std::to_string(members) + " members signed up, channel '" +
                             w.channel + "', owner: " + owner.dump().substr(0, 200));
  return w;
}

struct Receiver {
  websocket::stream<beast::tcp_stream> ws;
  beast::flat_buffer buffer;
  std::vector<std::int64_t> latencies;
  std::atomic<int>* received = nullptr;
  explicit Receiver(asio::io_context& ioc) : ws(ioc) {}
};

void read_loop(const std::shared_ptr<Receiver>& r) {
  r->ws.async_read(r->buffer, [r](beast::error_code ec, std::size_t) {
    if (ec) return;
    const auto t = now_us();
    auto data = r->buffer.data();
    std::string_view text(static_cast<const char*>(data.data()), data.size());
    // A cheap scan instead of a full parse: the bench must not starve the service.
    if (text.find("\"type\":\"message\"") != std::string_view::npos) {
      const auto at = text.find("bench-");
      if (at != std::string_view::npos) {
        const auto sent = std::strtoll(std::string(text.substr(at + 6, 20)).c_str(), nullptr, 10);
        r->latencies.push_back(t - sent);
        r->received->fetch_add(1);
      }
    }
    r->buffer.consume(r->buffer.size());
    read_loop(r);
  });
}

// Every member's socket, read on one thread of the bench.
class Sockets {
 public:
  Sockets(std::uint16_t port, const std::vector<std::string>& tokens) {
    for (const auto& token : tokens) {
      auto r = std::make_shared<Receiver>(ioc_);
      r->received = &received;
      beast::get_lowest_layer(r->ws).connect(
          tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
      r->ws.handshake("127.0.0.1:" + std::to_string(port), "/chat/ws");
      r->ws.write(asio::buffer(json{{"type", "auth"}, {"token", token}}.dump()));
      beast::flat_buffer b;
      r->ws.read(b);  // "authenticated"
      receivers_.push_back(r);
    }
    for (auto& r : receivers_) read_loop(r);
    thread_ = std::thread([this] { ioc_.run(); });
  }
  ~Sockets() {
    ioc_.stop();
    thread_.join();
  }
  Sockets(const Sockets&) = delete;
  Sockets& operator=(const Sockets&) = delete;

  // Waits until `count` deliveries arrived or the deadline passed; answers whether all did.
  bool wait(int count, Clock::time_point deadline) {
    while (received.load() < count && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return received.load() >= count;
  }
  // The latencies collected so far (call after wait); starts a new step.
  std::vector<std::int64_t> take() {
    std::vector<std::int64_t> all;
    ioc_.stop();  // the reader thread owns the vectors: stop it first
    thread_.join();
    for (auto& r : receivers_) {
      all.insert(all.end(), r->latencies.begin(), r->latencies.end());
      r->latencies.clear();
    }
    received = 0;
    ioc_.restart();
    thread_ = std::thread([this] { ioc_.run(); });
    return all;
  }
  std::size_t size() const { return receivers_.size(); }
  std::atomic<int> received{0};

 private:
  asio::io_context ioc_;
  std::vector<std::shared_ptr<Receiver>> receivers_;
  std::thread thread_;
};

double percentile(std::vector<std::int64_t>& v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return static_cast<double>(v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))]) /
         1000.0;
}

struct Figures {
  double cpu_per_post_us = 0;  // the service's CPU time per post
  double post_rate = 0, delivery_rate = 0, p50 = 0, p99 = 0, max = 0, health_p99 = 0,
         health_max = 0;
  int refused = 0;
  bool complete = true;
};

// Posts `messages` messages from `posters` keep-alive connections, at `rate` posts/s in total
// (0: as fast as the service answers), while one more connection asks GET /health every 20 ms.
Figures post_load(std::uint16_t port, const Workspace& w, Sockets* sockets, int messages,
                  double rate, int posters) {
  const auto start = Clock::now();
  std::atomic<int> next{0};
  std::atomic<bool> posting{true};
  std::atomic<int> refused{0};  // posts not answered 201: not stored, not counted
  std::vector<std::int64_t> health;
  std::thread prober([&] {
    Http http(port);
    while (posting.load()) {
      const auto t = now_us();
      http.call(bhttp::verb::get, "/health");
      health.push_back(now_us() - t);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  std::vector<std::thread> threads;
  for (int p = 0; p < posters; ++p) {
    threads.emplace_back([&] {
      Http http(port);
      const auto target = "/chat/channels/" + w.channel + "/messages";
      for (int i = next.fetch_add(1); i < messages; i = next.fetch_add(1)) {
        if (rate > 0)
          std::this_thread::sleep_until(
              start + std::chrono::microseconds(static_cast<std::int64_t>(1e6 * i / rate)));
        int status = 0;
        http.call(bhttp::verb::post, target,
                  {{"text", "<p>bench-" + std::to_string(now_us()) + "</p>"}}, w.token, &status);
        if (status != 201) ++refused;
      }
    });
  }
  for (auto& t : threads) t.join();
  const auto posted = Clock::now();
  Figures f;
  f.refused = refused.load();
  f.complete = f.refused == 0;
  f.post_rate = (messages - f.refused) / std::chrono::duration<double>(posted - start).count();
  if (sockets) {
    const auto expected = (messages - f.refused) * static_cast<int>(sockets->size());
    f.complete = sockets->wait(expected, start + std::chrono::seconds(120)) && f.complete;
    const auto done = Clock::now();
    f.delivery_rate = expected / std::chrono::duration<double>(done - start).count();
    auto all = sockets->take();
    f.p50 = percentile(all, 0.50);
    f.p99 = percentile(all, 0.99);
    f.max = all.empty() ? 0 : static_cast<double>(all.back()) / 1000.0;
  }
  posting = false;
  prober.join();
  f.health_p99 = percentile(health, 0.99);
  f.health_max = health.empty() ? 0 : static_cast<double>(health.back()) / 1000.0;
  return f;
}

struct Step {
  std::string name;
  bool sockets;
  int messages;
  double rate;
  int posters;
};

const std::vector<Step>& steps() {
  static const std::vector<Step> list = {
      {"no sockets, as fast as answered", false, 4000, 0, 8},
      {"50 sockets, 200 posts/s", true, 600, 200, 8},
      {"50 sockets, 400 posts/s", true, 1200, 400, 8},
      {"50 sockets, 600 posts/s", true, 1800, 600, 8},
      {"50 sockets, overload (16 posters)", true, 4000, 0, 16},
  };
  return list;
}

std::vector<Figures> measure(const std::string& binary) {
  Service service(binary);
  for (int i = 0; i < 200; ++i) {
    try {
      Http probe(service.port);
      if (probe.call(bhttp::verb::get, "/health")["status"] == "ok") break;
    } catch (...) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::vector<Figures> out;
  // One workspace for every step: the service takes 100 sign-ups an hour from one address.
  const auto w = make_workspace(service.port, kMembers);
  for (auto step : steps()) {
    // For a profile of the store's own work: only the step without sockets, with this many posts.
    if (const char* only = std::getenv("ORBISK_BENCH_PERSISTED_ONLY")) {
      if (step.sockets) break;
      step.messages = std::atoi(only);
    }
    std::unique_ptr<Sockets> sockets;
    if (step.sockets) sockets = std::make_unique<Sockets>(service.port, w.member_tokens);
    const auto cpu_before = service.cpu_ms();
    auto f = post_load(service.port, w, sockets.get(), step.messages, step.rate, step.posters);
    f.cpu_per_post_us = (service.cpu_ms() - cpu_before) * 1000.0 / step.messages;
    out.push_back(f);
    std::fprintf(stderr, ".");
  }
  return out;
}

void print(const std::vector<std::string>& names, const std::vector<std::vector<Figures>>& all) {
  std::printf("%-36s %-8s %10s %12s %9s %9s %9s %12s %12s %14s\n", "step", "build", "posts/s",
              "deliveries/s", "p50 ms", "p99 ms", "max ms", "health p99", "health max",
              "CPU us/post");
  for (std::size_t s = 0; s < all.front().size(); ++s) {
    for (std::size_t b = 0; b < all.size(); ++b) {
      const auto& f = all[b][s];
      std::printf("%-36s %-8s %10.0f %12.0f %9.2f %9.2f %9.2f %12.2f %12.2f %14.0f%s\n",
                  b == 0 ? steps()[s].name.c_str() : "", names[b].c_str(), f.post_rate,
                  f.delivery_rate, f.p50, f.p99, f.max, f.health_p99, f.health_max,
                  f.cpu_per_post_us, f.complete ? "" : " (INCOMPLETE)");
      if (f.refused > 0) std::printf("%-36s %-8s %d posts refused\n", "", "", f.refused);
    }
  }
}

}  // namespace

// Usage: orbisk-service-bench AFTER [BEFORE]  (service binaries; BEFORE is optional)
int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: orbisk-service-bench SERVICE [BEFORE-SERVICE]\n";
    return 2;
  }
  std::vector<std::string> names, binaries;
  if (argc > 2) {
    names.push_back("before");
    binaries.push_back(argv[2]);
  }
  names.push_back(argc > 2 ? "after" : "this");
  binaries.push_back(argv[1]);
  std::printf("orbisk-service throughput: %d members, loopback, %u cores, load average at start: ",
              kMembers, std::thread::hardware_concurrency());
  if (std::ifstream load("/proc/loadavg"); load) {
    std::string line;
    std::getline(load, line);
    std::printf("%s", line.c_str());
  }
  std::printf("\n");
  for (std::size_t b = 0; b < binaries.size(); ++b)
    std::printf("  %s: %s\n", names[b].c_str(), binaries[b].c_str());
  std::fflush(stdout);
  std::vector<std::vector<Figures>> all;
  int rc = 0;
  try {
    for (const auto& binary : binaries) {
      // The last build's data is written back to disk first, not in the middle of this one's
      // measurements (that favoured whichever build went first by some 10 %).
      ::sync();
      all.push_back(measure(binary));
    }
  } catch (const std::exception& e) {
    std::cerr << "\nbench failed: " << e.what() << "\n";
    return 1;
  }
  std::fprintf(stderr, "\n");
  print(names, all);
  for (const auto& figures : all)
    for (const auto& f : figures)
      if (!f.complete) rc = 1;
  return rc;
}
