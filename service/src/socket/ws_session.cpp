#include "socket/ws_session.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <atomic>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <variant>
#include <vector>

#include "app/log.hpp"
#include "auth/session.hpp"
#include "domain/channels.hpp"
#include "domain/messages.hpp"
#include "domain/presence.hpp"
#include "domain/uploads.hpp"
#include "domain/workspaces.hpp"
#include "http/types.hpp"
#include "socket/outbox.hpp"
#include "wire/fields.hpp"

namespace orbisk::socket {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using nlohmann::json;

namespace {

std::atomic<std::uint64_t> g_next_id{1};

OutboxLimits outbox_limits(const Config& config) {
  return OutboxLimits{config.socket_queue_frames, config.socket_queue_bytes,
                      config.socket_lag_frames,
                      std::chrono::milliseconds(config.socket_unread_interval_ms)};
}

class ChatSocket : public Connection, public std::enable_shared_from_this<ChatSocket> {
 public:
  ChatSocket(asio::ip::tcp::socket socket, SharedState& s, std::string address)
      : ws_(std::move(socket)),
        s_(s),
        id_(g_next_id++),
        address_(std::move(address)),
        auth_timer_(ws_.get_executor()),
        expiry_timer_(ws_.get_executor()),
        presence_timer_(ws_.get_executor()),
        unread_timer_(ws_.get_executor()),
        outbox_(outbox_limits(s.config)) {}

  ~ChatSocket() override {
    if (reported_lagging_) s_.hub.set_lagging(false);
    if (who_) s_.hub.detach(id_);
    s_.hub.release(address_);
  }

  void start(beast::http::request<beast::http::string_body> upgrade) {
    ws_.set_option(
        websocket::stream_base::timeout{std::chrono::seconds(30), std::chrono::seconds(120), true});
    ws_.read_message_max(s_.config.socket_frame_limit);
    ws_.set_option(websocket::stream_base::decorator([](websocket::response_type& res) {
      res.set(beast::http::field::server, "orbisk-service");
    }));
    ws_.async_accept(upgrade, [self = shared_from_this()](beast::error_code ec) {
      if (ec) {
        log::line("ws", "#" + std::to_string(self->id_) + " handshake failed: " + ec.message());
        return;
      }
      log::line("ws", "#" + std::to_string(self->id_) + " open");
      self->expect_auth();
      self->read();
    });
  }

  void send(Frame frame) override { receive(std::move(frame)); }
  void send_unread(const UnreadCount& count) override { receive(count); }

  void close(int code, std::string reason) override {
    asio::post(ws_.get_executor(),
               [self = shared_from_this(), code, reason = std::move(reason)]() mutable {
                 self->close_after_queued(code, std::move(reason));
               });
  }

 private:
  std::string tag() const { return "#" + std::to_string(id_); }

  // What other threads hand this socket: a frame, or an unread count the outbox may merge.
  using Incoming = std::variant<Frame, UnreadCount>;

  // Frames from other threads gather in the inbox; one posted drain moves them all to the
  // outbox on the socket's strand, however many arrive meanwhile.
  void receive(Incoming item) {
    bool first = false;
    {
      std::lock_guard lock(inbox_mutex_);
      inbox_.push_back(std::move(item));
      first = !drain_posted_;
      drain_posted_ = true;
    }
    if (first) asio::post(ws_.get_executor(), [self = shared_from_this()] { self->drain(); });
  }

  // A socket that has not authenticated in time is closed (1008); the client
  // may connect again. Timers hold the socket weakly so they never keep it open.
  void expect_auth() {
    auth_timer_.expires_after(std::chrono::milliseconds(s_.config.socket_auth_timeout_ms));
    auth_timer_.async_wait([weak = weak_from_this()](beast::error_code ec) {
      auto self = weak.lock();
      if (ec || !self || self->who_) return;
      log::line("ws", self->tag() + " did not authenticate in time; closing");
      self->close_after_queued(1008, "Authentication timed out");
    });
  }

  // An authenticated socket ends with its token: 4001 when it expires.
  void expire_at(std::int64_t exp_seconds, const std::string& jti) {
    const auto left = std::max<std::int64_t>(0, exp_seconds - auth::now_seconds());
    expiry_timer_.expires_after(std::chrono::seconds(left));
    expiry_timer_.async_wait([weak = weak_from_this(), jti](beast::error_code ec) {
      auto self = weak.lock();
      if (ec || !self || !self->who_ || self->who_->jti != jti) return;
      log::line("ws", self->tag() + " token expired; closing");
      self->close_after_queued(4001, "Session invalidated");
    });
  }

  // ---- writing: one outbox per socket, on its strand ----
  void drain() {
    std::vector<Incoming> batch;
    {
      std::lock_guard lock(inbox_mutex_);
      batch.swap(inbox_);
      drain_posted_ = false;
    }
    if (close_request_) return;
    const auto now = Outbox::Clock::now();
    for (auto& item : batch) {
      const auto* unread = std::get_if<UnreadCount>(&item);
      const bool queued = unread ? outbox_.push_unread(*unread, now)
                                 : outbox_.push(std::move(std::get<Frame>(item)));
      if (!queued) return too_slow();
    }
    queued_changed();
  }

  // A reply of this socket's own (on the strand).
  void enqueue(Frame frame) {
    if (close_request_) return;
    if (!outbox_.push(std::move(frame))) return too_slow();
    queued_changed();
  }

  // Frames stopped fitting in the outbox: the reader cannot keep up. Its queue is dropped and
  // the socket closed with a code the client answers by reconnecting and catching up, so the
  // member loses nothing; a socket that stays open never loses a frame.
  void too_slow() {
    log::line("ws", tag() + " too slow to read its events (" + std::to_string(outbox_.frames()) +
                        " frames, " + std::to_string(outbox_.bytes()) + " bytes queued); closing");
    outbox_.clear();
    close_after_queued(1013, "Too many queued events");
  }

  // Closes once the frames queued before it are written; nothing queues after it.
  void close_after_queued(int code, std::string reason) {
    if (close_request_) return;
    close_request_.emplace(code, std::move(reason));
    unread_timer_.cancel();
    queued_changed();
  }

  void queued_changed() {
    report_lagging(outbox_.lagging());
    if (!close_request_) arm_unread_timer();
    if (!writing_) write_next();
  }

  void report_lagging(bool lagging) {
    if (lagging == reported_lagging_) return;
    reported_lagging_ = lagging;
    s_.hub.set_lagging(lagging);
  }

  // Unread counts held back by the interval go out when it ends.
  void arm_unread_timer() {
    const auto due = outbox_.next_due();
    if (!due || (unread_timer_due_ && *unread_timer_due_ <= *due)) return;
    unread_timer_due_ = due;
    unread_timer_.expires_at(*due);
    unread_timer_.async_wait([weak = weak_from_this()](beast::error_code ec) {
      auto self = weak.lock();
      if (ec || !self) return;
      self->unread_timer_due_.reset();
      if (self->close_request_ || self->closing_) return;
      if (!self->outbox_.flush(Outbox::Clock::now())) return self->too_slow();
      self->queued_changed();
    });
  }

  void write_next() {
    if (closing_) return;
    Frame frame = outbox_.pop();
    report_lagging(outbox_.lagging());
    cork(outbox_.frames() > 0);
    if (!frame) {
      writing_ = false;
      if (close_request_) start_close();
      return;
    }
    writing_ = true;
    current_ = std::move(frame);  // kept alive until the write completes
    ws_.text(true);
    ws_.async_write(asio::buffer(*current_),
                    [self = shared_from_this()](beast::error_code ec, std::size_t) {
                      self->current_.reset();
                      if (ec) {
                        self->writing_ = false;
                        self->closing_ = true;
                        self->outbox_.clear();
                        self->report_lagging(false);
                        return;
                      }
                      self->write_next();
                    });
  }

  // While more frames wait behind the one being written, the kernel holds partly filled
  // segments back (TCP_CORK), so a burst of small frames leaves in full segments; the last frame
  // of the burst uncorks, which sends everything at once.
  void cork(bool on) {
    if (on == corked_) return;
    corked_ = on;
    const int value = on ? 1 : 0;
    ::setsockopt(beast::get_lowest_layer(ws_).socket().native_handle(), IPPROTO_TCP, TCP_CORK,
                 &value, sizeof value);
  }

  void start_close() {
    closing_ = true;
    writing_ = true;
    const auto& [code, text] = *close_request_;
    log::line("ws", tag() + " closing " + std::to_string(code) + " " + text);
    websocket::close_reason reason(static_cast<websocket::close_code>(code), text);
    ws_.async_close(reason,
                    [self = shared_from_this()](beast::error_code) { self->writing_ = false; });
  }

  void reply(const json& event) { enqueue(make_frame(event)); }
  void error(const std::string& text, const json& extra = json::object()) {
    json e = extra;
    e["type"] = "error";
    e["error"] = text;
    reply(e);
  }

  // ---- reading ----
  void read() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      self->on_read(ec);
    });
  }

  void on_read(beast::error_code ec) {
    if (ec) {
      if (ec == websocket::error::message_too_big) {
        log::line("ws", tag() + " frame over " + std::to_string(s_.config.socket_frame_limit) +
                            " bytes; closed 1009");
      } else {
        log::line("ws", tag() + " closed (" + ec.message() + ")");
      }
      return gone();
    }
    std::string text = beast::buffers_to_string(buffer_.data());
    buffer_.consume(buffer_.size());
    if (!ws_.got_text()) {
      error("Binary frames are not supported");
    } else {
      handle(text);
    }
    if (!closing_) read();
  }

  void gone() {
    auth_timer_.cancel();
    expiry_timer_.cancel();
    unread_timer_.cancel();
    report_lagging(false);
    if (!who_) return;
    const auto who = *who_;
    who_.reset();
    s_.hub.detach(id_);
    if (s_.hub.presence(who.user_id) == Presence::offline)
      broadcast_presence(who, Presence::offline);
  }

  void broadcast_presence(const Identity& who, Presence p) {
    domain::presence::broadcast(s_, who.org_id, who.user_id, p);
  }

  auth::Session session() const { return auth::Session{who_->user_id, who_->org_id, who_->jti, 0}; }

  void handle(const std::string& text) {
    json msg = json::parse(text, nullptr, false);
    if (msg.is_discarded() || !msg.is_object() || !msg.contains("type") ||
        !msg["type"].is_string()) {
      log::line("ws", tag() + " invalid frame");
      return error("Invalid message: expected a JSON object with a type");
    }
    const auto type = msg["type"].get<std::string>();
    try {
      if (type == "auth") return on_auth(msg);
      if (type == "ping") return reply({{"type", "pong"}});
      if (!who_) {
        log::line("ws", tag() + " " + log::quoted(type) + " before auth");
        return error("Not authenticated");
      }
      if (type == "join") return on_join(msg);
      if (type == "mark-read") return on_mark_read(msg);
      if (type == "presence-heartbeat") return on_heartbeat(msg);
      if (type == "mutation") return on_mutation(msg);
      log::line("ws", tag() + " unknown type");
      error("Unknown message type");
    } catch (const http::ApiError& e) {
      log::line("ws", tag() + " " + log::quoted(type) + " refused: " + e.what());
      json extra = json::object();
      if (msg.contains("channelId")) extra["channelId"] = msg["channelId"];
      error(e.what(), extra);
    } catch (const json::exception&) {
      log::line("ws", tag() + " " + log::quoted(type) + " malformed");
      error("Invalid message fields");
    } catch (const std::exception& e) {
      log::line("ws", tag() + " " + log::quoted(type) + " failed: " + e.what());
      error("Internal error");
    }
  }

  static std::string channel_id(const json& msg) {
    if (!msg.contains("channelId") || !msg["channelId"].is_string())
      throw http::ApiError(400, "channelId is required");
    return msg["channelId"].get<std::string>();
  }

  void on_auth(const json& msg) {
    const auto token =
        msg.contains("token") && msg["token"].is_string() ? msg["token"].get<std::string>() : "";
    auth::TokenProblem problem = auth::TokenProblem::none;
    auto session = auth::authenticate(s_, token, &problem);
    if (!session) {
      log::line("ws", tag() + " auth refused (" +
                          std::string(problem == auth::TokenProblem::expired   ? "expired"
                                      : problem == auth::TokenProblem::revoked ? "revoked"
                                                                               : "invalid") +
                          ")");
      return close_after_queued(4001, "Session invalidated");
    }
    if (!session->org_id.empty()) {
      if (!domain::workspaces::role_of(s_, session->org_id, session->user_id)) {
        log::line("ws", tag() + " auth refused (no workspace access)");
        return close_after_queued(4003, "Workspace access revoked");
      }
    }
    if (who_) s_.hub.detach(id_);
    who_ = Identity{session->user_id, session->org_id, session->jti};
    auth_timer_.cancel();
    expire_at(session->exp, session->jti);
    const bool was_offline = s_.hub.presence(who_->user_id) == Presence::offline;
    s_.hub.attach(id_, shared_from_this(), *who_);
    log::line("ws", tag() + " authenticated user " + who_->user_id);
    reply({{"type", "authenticated"}, {"userId", who_->user_id}, {"orgId", who_->org_id}});
    if (was_offline) broadcast_presence(*who_, Presence::online);
    expect_heartbeat();
  }

  // A client that vanished without closing its socket stops beating: once no
  // heartbeat came for the expiry time its user turns offline for the others
  // (unless another of their sockets is alive) and the socket is closed.
  void expect_heartbeat() {
    presence_timer_.expires_after(std::chrono::milliseconds(s_.config.presence_expiry_ms));
    presence_timer_.async_wait([weak = weak_from_this()](beast::error_code ec) {
      if (ec) return;
      if (auto self = weak.lock()) self->on_heartbeats_stopped();
    });
  }

  void on_heartbeats_stopped() {
    if (!who_ || closing_ || close_request_) return;
    log::line("ws", tag() + " presence heartbeats stopped; closing");
    if (s_.hub.set_presence(id_, Presence::offline))
      broadcast_presence(*who_, s_.hub.presence(who_->user_id));
    close_after_queued(4000, "Presence heartbeats stopped");
  }

  void on_join(const json& msg) {
    const auto id = channel_id(msg);
    domain::channels::require(s_, session(), id);
    log::line("ws", tag() + " joined channel " + log::quoted(id));
    reply({{"type", "joined"}, {"channelId", id}});
  }

  void on_mark_read(const json& msg) {
    const auto id = channel_id(msg);
    const auto read =
        domain::messages::mark_read(s_, session(), id, wire::integer_field(msg, "lastReadSeq", 0),
                                    wire::integer_field(msg, "timestamp", 0));
    log::line("ws", tag() + " mark-read channel " + read.channel_id + " seq " +
                        std::to_string(read.last_read_seq));
    reply({{"type", "mark-read-ack"},
           {"channelId", read.channel_id},
           {"unreadCount", read.unread},
           {"lastReadSeq", read.last_read_seq}});
  }

  void on_heartbeat(const json& msg) {
    const bool away = msg.contains("state") && msg["state"] == "away";
    const bool changed = s_.hub.set_presence(id_, away ? Presence::away : Presence::online);
    domain::presence::seen(s_, who_->user_id);
    log::line("ws", tag() + " presence " + (away ? "away" : "online"));
    if (changed) broadcast_presence(*who_, s_.hub.presence(who_->user_id));
    expect_heartbeat();
  }

  void on_mutation(const json& msg) {
    const auto id = channel_id(msg);
    if (!msg.contains("update") || !msg["update"].is_object())
      throw http::ApiError(400, "update is required");
    const auto& update = msg["update"];
    const auto op = update.value("op", std::string());
    const auto message_id =
        update.contains("messageId") ? wire::message_id(update["messageId"]) : 0;
    log::line("ws", tag() + " mutation " + log::quoted(op) + " in channel " + log::quoted(id));
    if (op == "edit") {
      domain::messages::edit(s_, session(), id, message_id, wire::text_field(update, "text"));
    } else if (op == "delete") {
      domain::messages::remove(s_, session(), id, message_id);
      domain::uploads::forget_deleted(s_, id);
    } else {
      throw http::ApiError(400, "Unsupported mutation");
    }
  }

  websocket::stream<beast::tcp_stream> ws_;
  beast::flat_buffer buffer_;
  SharedState& s_;
  std::uint64_t id_;
  std::string address_;
  asio::steady_timer auth_timer_;
  asio::steady_timer expiry_timer_;
  asio::steady_timer presence_timer_;
  std::optional<Identity> who_;
  asio::steady_timer unread_timer_;
  std::optional<Outbox::Clock::time_point> unread_timer_due_;
  std::mutex inbox_mutex_;
  std::vector<Incoming> inbox_;
  bool drain_posted_ = false;
  Outbox outbox_;
  Frame current_;
  std::optional<std::pair<int, std::string>> close_request_;
  bool writing_ = false;
  bool closing_ = false;  // the close handshake (or a failed write) ended the writing
  bool reported_lagging_ = false;
  bool corked_ = false;
};

}  // namespace

void run_chat_socket(asio::ip::tcp::socket socket,
                     beast::http::request<beast::http::string_body> upgrade, SharedState& state,
                     std::string address) {
  auto session = std::make_shared<ChatSocket>(std::move(socket), state, std::move(address));
  session->start(std::move(upgrade));
}

}  // namespace orbisk::socket
