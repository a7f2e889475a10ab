/*
 * Serves HTTP on the API port and an optional UI port, using one `io_context` run by
 * `config.threads` I/O threads. Each accepted connection becomes an `HttpSession`. It reads a
 * request, refuses wrong Host headers, oversized input and disallowed origins, and hands WebSocket
 * upgrades on "/chat/ws" or "/ws" to the chat socket code. Other requests go to a separate handler
 * pool; their answer is posted back to the connection's executor and written there.
 * `Server::start` binds the ports, fills `Shared` with the host, origin and CORS lists, and only
 * then starts accepting. `stop` closes the listeners and sockets, waits for the handler pool, then
 * stops the I/O threads.
 */
#include "http/server.hpp"

#include <algorithm>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <cctype>
#include <chrono>
#include <thread>
#include <vector>

#include "app/log.hpp"
#include "domain/uploads.hpp"
#include "socket/ws_session.hpp"

namespace orbisk::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

enum class Port { api, ui };

// What every connection of this server uses. Handlers run on their own pool
// (they may hash passwords or wait for the database) of `--threads` threads,
// the same number as the I/O threads.
struct Shared {
  // The handler pool gets as many threads as there are I/O threads.
  Shared(SharedState& s, const Router& r, std::optional<StaticFiles> files)
      : state(s), router(r), ui(std::move(files)), handlers(s.config.threads) {}
  SharedState& state;
  const Router& router;
  // Both set once the ports are bound, before the first connection.
  CorsPolicy cors;
  std::vector<std::string> api_hosts, ui_hosts;  // accepted Host values, lower case
  std::vector<std::string> own_origins;          // pages this service serves itself
  std::optional<StaticFiles> ui;
  asio::thread_pool handlers;
};

void apply_cors(const Shared& shared, const std::string& origin, Response& r) {
  // A disallowed origin gets no CORS headers at all. Credentials are allowed, so the origin is
  // echoed back rather than "*".
  if (!shared.cors.allowed(origin)) return;
  r.headers.emplace_back("Access-Control-Allow-Origin", origin);
  r.headers.emplace_back("Vary", "Origin");
  r.headers.emplace_back("Access-Control-Allow-Credentials", "true");
}

std::string lower(std::string text) {
  // Lowercases ASCII only; the cast keeps bytes above 127 from reaching `tolower` as negative
  // values.
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The service's own names on a port: loopback by address and by name.
std::vector<std::string> own_hosts(std::uint16_t port) {
  const auto p = ":" + std::to_string(port);
  return {"127.0.0.1" + p, "localhost" + p, "[::1]" + p};
}

// A Host header naming something else is a DNS-rebinding page (or a
// misdirected request): refused before any handler sees it.
bool host_allowed(const Shared& shared, Port port, const std::string& host) {
  const auto& hosts = port == Port::api ? shared.api_hosts : shared.ui_hosts;
  // Matching ignores case but is otherwise exact.
  return std::find(hosts.begin(), hosts.end(), lower(host)) != hosts.end();
}

Response misdirected() {
  return Response::error(421,
                         "This service answers only to its own address (127.0.0.1 or localhost)");
}

// The path keeps its percent-encoding for the router, and only the query is parsed. Header names
// are lowercased, and for a repeated header the last value wins.
Request to_request(const bhttp::request<bhttp::string_body>& in, std::string client) {
  Request r;
  r.client = std::move(client);
  r.method = std::string(in.method_string());
  const std::string target(in.target());
  const auto q = target.find('?');
  r.path = target.substr(0, q);
  if (q != std::string::npos) r.query = parse_query(std::string_view(target).substr(q + 1));
  for (const auto& field : in) {
    std::string name(field.name_string());
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    r.headers[name] = std::string(field.value());
  }
  r.body = in.body();
  return r;
}

// The headers every answer of the API port carries.
void finish_api_answer(const Shared& shared, const std::string& origin, Response& res) {
  apply_cors(shared, origin, res);
  // Stored files name their own caching; everything else is never cached.
  const bool has_cache_rule = std::any_of(res.headers.begin(), res.headers.end(),
                                          [](const auto& h) { return h.first == "Cache-Control"; });
  // Only a header spelled exactly "Cache-Control" counts as a rule already present.
  if (!has_cache_rule) res.headers.emplace_back("Cache-Control", "no-store");
}

// Answers one request (on a handler thread).
Response handle(Shared& shared, Port port, Request& req, std::string& route) {
  const auto origin = req.header("origin");
  Response res;
  // The UI port serves static files with no origin check and no CORS. The log shows the quoted
  // path.
  if (port == Port::ui) {
    route = log::quoted(req.path);
    res = shared.ui ? shared.ui->serve(req) : Response::error(404, "Not found");
    return res;
  }
  // A browser names the page's origin: a page of another site may not use the
  // API at all (not only its preflights).
  const bool own = std::find(shared.own_origins.begin(), shared.own_origins.end(), origin) !=
                   shared.own_origins.end();
  if (!origin.empty() && !own && !shared.cors.allowed(origin)) {
    route = "refused origin";
    return Response::error(403, "Origin not allowed");
  }
  if (req.method == "OPTIONS") {
    route = "preflight";
    // A preflight needs the CORS policy itself. Being one of the service's own origins is not
    // enough here.
    if (!shared.cors.allowed(origin)) return Response::error(403, "Origin not allowed");
    res.status = 204;
    res.content_type.clear();
    apply_cors(shared, origin, res);
    res.headers.emplace_back("Access-Control-Allow-Methods",
                             "GET, POST, PUT, PATCH, DELETE, OPTIONS");
    res.headers.emplace_back("Access-Control-Allow-Headers", "Authorization, Content-Type");
    // Browsers may reuse this preflight answer for 600 seconds.
    res.headers.emplace_back("Access-Control-Max-Age", "600");
    return res;
  }
  res = shared.router.dispatch(req, route);
  // CORS and cache headers for a deferred answer are added later, in the completion callback
  // inside `on_read`.
  if (res.deferred) return res;  // finished when its answer arrives
  finish_api_answer(shared, origin, res);
  return res;
}

class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  // The remote address is read before the socket is moved into the stream.
  HttpSession(tcp::socket socket, Shared& shared, Port port)
      : client_address_(address_of(socket)),
        stream_(std::move(socket)),
        shared_(shared),
        port_(port) {}

  void run() {
    // Starts reading on the stream's strand, where every later handler of this connection runs.
    asio::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->read(); });
  }

 private:
  void read() {
    // Each request gets a fresh parser, because a Beast parser handles one message.
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(shared_.state.config.header_limit));
    // The header names its length, which the parser checks against this limit
    // at once: allow an upload's size here and narrow it once the target is known.
    parser_->body_limit(std::max(shared_.state.config.body_limit, upload_body_limit()));
    // The whole header must arrive within 30 seconds.
    stream_.expires_after(std::chrono::seconds(30));
    bhttp::async_read_header(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_header(ec); });
  }

  // File uploads carry their content as Base64 and get a body limit of their own.
  void on_header(beast::error_code ec) {
    if (ec) return on_read(ec);
    // Only the API port's "/upload" gets the upload limit and 120 seconds. Any other request
    // announcing a body longer than the general limit is refused at once, without reading the
    // body.
    if (port_ == Port::api && is_upload(parser_->get().target())) {
      parser_->body_limit(upload_body_limit());
      stream_.expires_after(std::chrono::seconds(120));
    } else {
      const auto limit = shared_.state.config.body_limit;
      parser_->body_limit(limit);
      const auto length = parser_->content_length();
      if (length && *length > limit) return on_read(bhttp::error::body_limit);
    }
    bhttp::async_read(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_read(ec); });
  }

  std::uint64_t upload_body_limit() const {
    return domain::uploads::request_body_limit(shared_.state.config.upload_limit);
  }

  static bool is_upload(std::string_view target) {
    // The query string is cut off, and the path must equal "/upload" exactly.
    return target.substr(0, target.find('?')) == "/upload";
  }

  void on_read(beast::error_code ec) {
    // A closed, reset, timed-out or aborted connection is closed without an answer.
    if (ec == bhttp::error::end_of_stream || ec == beast::error::timeout ||
        ec == asio::error::connection_reset || ec == asio::error::operation_aborted ||
        ec == asio::error::eof) {
      return close();
    }
    if (ec) {
      int status = 400;
      std::string text = "Bad request";
      // A too-large upload gets the uploads module's own text, which depends on the configured
      // limit.
      if (ec == bhttp::error::body_limit) {
        status = 413;
        text = port_ == Port::api && is_upload(parser_->get().target())
                   ? domain::uploads::too_large_text(shared_.state.config.upload_limit)
                   : "Request body too large";
      } else if (ec == bhttp::error::header_limit) {
        status = 431;
        text = "Request headers too large";
      }
      log::line("http", "refused request: " + text + " (" + ec.message() + ")");
      Response r = Response::error(status, text);
      // A page may read why its upload was refused.
      if (status == 413 && port_ == Port::api)
        apply_cors(shared_, std::string(parser_->get()[bhttp::field::origin]), r);
      // The connection is not kept alive, and `drain` is set so the client can still read this
      // answer.
      return send(std::move(r), false, false, 11, true);
    }
    // The message is moved out of the parser, and `read` will emplace a new one before the next
    // request.
    auto req = parser_->release();
    if (port_ == Port::api && beast::websocket::is_upgrade(req)) {
      const std::string target(req.target());
      const auto path = target.substr(0, target.find('?'));
      // Sockets are checked in order: the Host name first, then the Origin when present, then the
      // hub's per-address and total caps.
      if (path == "/chat/ws" || path == "/ws") {
        const std::string origin(req[bhttp::field::origin]);
        if (!host_allowed(shared_, port_, std::string(req[bhttp::field::host]))) {
          log::line("ws", "refused socket for another host name");
          return send(misdirected(), false);
        }
        if (!origin.empty() && !shared_.cors.allowed(origin)) {
          log::line("ws", "refused socket from a disallowed origin");
          return send(Response::error(403, "Origin not allowed"), false);
        }
        const auto address = client_address();
        const auto& c = shared_.state.config;
        if (!shared_.state.hub.admit(address, c.sockets_per_address, c.sockets_total)) {
          log::line("ws", "refused socket: too many open sockets");
          return send(Response::error(503, "Too many open connections. Try again later."), false);
        }
        // The timeout is cleared and the TCP socket is handed to the chat socket code. This
        // session starts no further reads and ends when its last reference goes.
        stream_.expires_never();
        socket::run_chat_socket(stream_.release_socket(), std::move(req), shared_.state, address);
        return;
      }
    }
    // These values are taken now for the handler task and the write that follows.
    const bool keep_alive = req.keep_alive();
    const bool head = req.method() == bhttp::verb::head;
    const auto version = req.version();
    // The Host check applies to every request on both ports that is not a socket upgrade.
    if (!host_allowed(shared_, port_, std::string(req[bhttp::field::host]))) {
      log::line(port_ == Port::api ? "http" : "web", "refused request for another host name");
      return send(misdirected(), req.keep_alive(), false, req.version());
    }
    // The request is shared because both the handler task and any deferred callback use it after
    // this function returns.
    auto request = std::make_shared<Request>(to_request(req, client_address()));
    const auto started = std::chrono::steady_clock::now();
    // Handlers may hash passwords or wait for the database: they run on the
    // handler pool, and the answer comes back to this connection's strand.
    asio::post(shared_.handlers, [self = shared_from_this(), request, keep_alive, head, version,
                                  started] {
      // The route is shared so the answer callback can log it after a deferred handler finishes.
      auto route = std::make_shared<std::string>();
      Response res = handle(self->shared_, self->port_, *request, *route);
      // Logs the time since the header was read, then posts the write to the connection's executor
      // rather than writing from the handler thread.
      auto answer = [self, request, route, keep_alive, head, version,
                     started](Response res) mutable {
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::steady_clock::now() - started)
                            .count();
        char took[32];
        // For example, 2345 microseconds prints as "2.3ms".
        std::snprintf(took, sizeof took, "%.1fms", static_cast<double>(us) / 1000.0);
        log::line(self->port_ == Port::api ? "http" : "web",
                  request->method + " " + *route + " " + std::to_string(res.status) + " " + took);
        asio::post(self->stream_.get_executor(),
                   [self, res = std::move(res), keep_alive, head, version]() mutable {
                     self->send(std::move(res), keep_alive, head, version);
                   });
      };
      if (!res.deferred) return answer(std::move(res));
      // The work goes on elsewhere and answers once, from whatever thread it ends on.
      auto start = std::move(res.deferred);
      try {
        start([self, request, answer](Response later) mutable {
          finish_api_answer(self->shared_, request->header("origin"), later);
          answer(std::move(later));
        });
      } catch (const std::exception& e) {
        log::line("http", "internal error on " + *route + ": " + e.what());
        Response failed = Response::error(500, "Internal server error");
        finish_api_answer(self->shared_, request->header("origin"), failed);
        answer(std::move(failed));
      }
    });
  }

  // `drain`: after a refused request, read and discard what the client still
  // sends, so that closing does not reset the connection before it read the answer.
  void send(Response r, bool keep_alive, bool head = false, unsigned version = 11,
            bool drain = false) {
    // The response lives in a shared pointer so it outlives this call until `async_write`
    // completes.
    auto res = std::make_shared<bhttp::response<bhttp::string_body>>();
    res->version(version);
    res->result(static_cast<unsigned>(r.status));
    res->set(bhttp::field::server, "orbisk-service");
    if (!r.content_type.empty()) res->set(bhttp::field::content_type, r.content_type);
    for (auto& [name, value] : r.headers) res->insert(name, value);
    res->keep_alive(keep_alive);
    const auto size = r.body.size();
    if (!head) res->body() = std::move(r.body);
    // `prepare_payload` sets Content-Length from the body, which is empty for HEAD. The HEAD case
    // then sets it back to the real size.
    res->prepare_payload();
    if (head) res->content_length(size);
    // The answer must be written within 30 seconds.
    stream_.expires_after(std::chrono::seconds(30));
    bhttp::async_write(
        stream_, *res,
        [self = shared_from_this(), res, keep_alive, drain](beast::error_code ec, std::size_t) {
          // After a write, the session drains, closes, or reads the next request on a kept-alive
          // connection.
          if (!ec && drain) return self->drain();
          if (ec || !keep_alive) return self->close();
          self->read();
        });
  }

  void drain() {
    beast::error_code ec;
    // Shutting down the sending side tells the client the answer is complete while its remaining
    // input is still read.
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    // At most 2 seconds are spent draining.
    stream_.expires_after(std::chrono::seconds(2));
    drain_some();
  }

  void drain_some() {
    // Reads in 64 KiB pieces and closes on any error, timeout or end of input, or once more than
    // 64 MiB has been discarded.
    scratch_.resize(64 * 1024);
    stream_.async_read_some(asio::buffer(scratch_),
                            [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                              self->drained_ += n;
                              if (ec || self->drained_ > 64U * 1024 * 1024) return self->close();
                              self->drain_some();
                            });
  }

  // Read once per connection: every request on it comes from the same address.
  static std::string address_of(const tcp::socket& socket) {
    beast::error_code ec;
    const auto endpoint = socket.remote_endpoint(ec);
    // "unknown" is used when the peer's address cannot be read.
    return ec ? std::string("unknown") : endpoint.address().to_string();
  }
  const std::string& client_address() const { return client_address_; }

  void close() {
    beast::error_code ec;
    // Errors from shutdown and close are ignored.
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    stream_.socket().close(ec);
  }

  const std::string client_address_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
  Shared& shared_;
  Port port_;
  std::vector<char> scratch_;
  std::size_t drained_ = 0;
};

class Listener : public std::enable_shared_from_this<Listener> {
 public:
  Listener(asio::io_context& ioc, Shared& shared, Port port, const std::string& address,
           std::uint16_t port_number)
      : ioc_(ioc), acceptor_(asio::make_strand(ioc)), shared_(shared), port_(port) {
    tcp::endpoint endpoint(asio::ip::make_address(address), port_number);
    acceptor_.open(endpoint.protocol());
    acceptor_.set_option(asio::socket_base::reuse_address(true));
    acceptor_.bind(endpoint);
    acceptor_.listen(asio::socket_base::max_listen_connections);
  }

  // The bound port, which for a configured 0 is the one the system chose.
  std::uint16_t port() const { return acceptor_.local_endpoint().port(); }
  void run() { accept(); }
  void stop() {
    // The close is posted to the acceptor's strand, so it does not race a pending accept. That
    // accept then completes with `operation_aborted`.
    asio::post(acceptor_.get_executor(), [self = shared_from_this()] {
      beast::error_code ec;
      self->acceptor_.close(ec);
    });
  }

 private:
  void accept() {
    acceptor_.async_accept(
        asio::make_strand(ioc_), [self = shared_from_this()](beast::error_code ec, tcp::socket s) {
          // Accepting ends once the acceptor has been closed.
          if (ec == asio::error::operation_aborted || !self->acceptor_.is_open()) return;
          if (!ec) {
            // The result of setting `no_delay` is not checked.
            s.set_option(tcp::no_delay(true), ec);
            // The session keeps itself alive through the `shared_from_this` captures in its
            // callbacks.
            std::make_shared<HttpSession>(std::move(s), self->shared_, self->port_)->run();
          }
          // After any other accept error, the listener simply accepts again.
          self->accept();
        });
  }

  asio::io_context& ioc_;
  tcp::acceptor acceptor_;
  Shared& shared_;
  Port port_;
};

}  // namespace

struct Server::Impl {
  asio::io_context ioc;
  Shared shared;
  std::shared_ptr<Listener> api, ui;
  std::vector<std::thread> threads;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
  bool stopped = false;

  Impl(SharedState& s, const Router& r, std::optional<StaticFiles> files)
      : ioc(static_cast<int>(s.config.threads)), shared(s, r, std::move(files)) {}
};

Server::Server(SharedState& state, const Router& router, std::optional<StaticFiles> ui)
    : impl_(std::make_unique<Impl>(state, router, std::move(ui))) {}

Server::~Server() { stop(); }

void Server::start() {
  const auto& config = impl_->shared.state.config;
  impl_->api = std::make_shared<Listener>(impl_->ioc, impl_->shared, Port::api, config.bind_address,
                                          config.port);
  // A UI listener is created only when a UI port is set or `ui_port_any` asks for a system-chosen
  // port.
  if (config.ui_port != 0 || config.ui_port_any) {
    impl_->ui = std::make_shared<Listener>(impl_->ioc, impl_->shared, Port::ui, config.bind_address,
                                           config.ui_port_any ? 0 : config.ui_port);
  }
  // `CorsPolicy` gets the port actually bound, which is 0 when there is no UI listener.
  impl_->shared.cors = CorsPolicy(config, ui_port());
  impl_->shared.api_hosts = own_hosts(port());
  if (impl_->ui) impl_->shared.ui_hosts = own_hosts(ui_port());
  auto& state = impl_->shared.state;
  // Without a configured public URL, the public URL is the loopback address on the bound API port.
  state.public_url =
      config.public_url.empty() ? "http://127.0.0.1:" + std::to_string(port()) : config.public_url;
  if (!config.public_url.empty()) {
    // Its host (and port, when given) is one of the service's own names too.
    const auto authority = config.public_url.substr(config.public_url.find("//") + 2);
    impl_->shared.api_hosts.push_back(lower(authority));
  }
  // Pages served by the API port itself (the development pages) post back to it.
  for (const auto& host : own_hosts(port())) impl_->shared.own_origins.push_back("http://" + host);
  if (!config.public_url.empty()) impl_->shared.own_origins.push_back(config.public_url);
  // The listeners start only after `Shared` is complete. The work guard keeps `ioc.run` from
  // returning while the server is idle.
  impl_->api->run();
  if (impl_->ui) impl_->ui->run();
  impl_->work.emplace(impl_->ioc.get_executor());
  for (unsigned i = 0; i < config.threads; ++i)
    impl_->threads.emplace_back([this] { impl_->ioc.run(); });
}

void Server::stop() {
  // Calling `stop` again, or before `start`, does nothing.
  if (impl_->stopped || impl_->threads.empty()) return;
  impl_->stopped = true;
  if (impl_->api) impl_->api->stop();
  if (impl_->ui) impl_->ui->stop();
  // Open chat sockets are closed with code 1001.
  impl_->shared.state.hub.close_all(1001, "Service shutting down");
  impl_->shared.handlers.join();  // requests already taken finish and commit
  std::this_thread::sleep_for(
      std::chrono::milliseconds(100));  // close frames and last answers go out
  // Releasing the work guard and stopping the `io_context` lets every I/O thread return from
  // `run`, so the joins finish.
  impl_->work.reset();
  impl_->ioc.stop();
  for (auto& t : impl_->threads) t.join();
  impl_->threads.clear();
}

std::uint16_t Server::port() const { return impl_->api ? impl_->api->port() : 0; }
std::uint16_t Server::ui_port() const { return impl_->ui ? impl_->ui->port() : 0; }

}  // namespace orbisk::http
