#pragma once
// The chat socket hub: which authenticated sockets belong to which user and
// workspace, their presence, and fan-out. Broadcasts copy their targets under
// the lock and send after releasing it; sending only queues the frame on the
// socket's own strand, so no I/O ever happens under a lock.
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "socket/fanout.hpp"

namespace orbisk::socket {

using Frame = std::shared_ptr<const std::string>;
Frame make_frame(const nlohmann::json& event);

class Connection {
 public:
  virtual ~Connection() = default;
  virtual void send(Frame frame) = 0;
  // The socket writes the count's frame itself, merging a quick series of one channel's counts.
  virtual void send_unread(const UnreadCount& count) = 0;
  virtual void close(int code, std::string reason) = 0;
};

struct Identity {
  std::string user_id;
  std::string org_id;  // the workspace bound to the socket's token ("" for none)
  std::string jti;     // the token's id, for revocation on logout
};

enum class Presence { online, away, offline };
const char* presence_name(Presence p);

class Hub {
 public:
  void attach(std::uint64_t id, const std::shared_ptr<Connection>& conn, Identity who);
  // Forgets a socket; answers true when its user has no socket left in that workspace.
  bool detach(std::uint64_t id);
  // Records a socket's presence; answers true when the user's presence changed.
  bool set_presence(std::uint64_t id, Presence p);
  Presence presence(const std::string& user_id) const;

  // Every socket of these users that is bound to the workspace.
  void send_to_users(const std::string& org_id, const std::vector<std::string>& user_ids,
                     const Frame& frame);
  void send_to_user(const std::string& org_id, const std::string& user_id, const Frame& frame);
  // Every socket bound to the workspace.
  void send_to_org(const std::string& org_id, const Frame& frame);
  // Each user's own unread count, to that user's sockets bound to the workspace.
  void send_unread_counts(const std::string& org_id,
                          const std::vector<std::pair<std::string, UnreadCount>>& counts);
  // Those of `user_ids` who have a socket bound to the workspace, in the given order.
  std::vector<std::string> connected(const std::string& org_id,
                                     const std::vector<std::string>& user_ids) const;
  // Back-pressure: sockets report lag here; a post waits (at most `limit`) while most lag.
  void set_lagging(bool lagging) { lag_.set(lagging); }
  bool await_room(std::chrono::milliseconds limit);
  // Closes the user's sockets bound to the workspace ("" closes all of the user's sockets).
  void close_user(const std::string& org_id, const std::string& user_id, int code,
                  const std::string& reason);
  void close_token(const std::string& jti, int code, const std::string& reason);
  // Closes every socket of the user except those of the token `keep_jti`.
  void close_user_except(const std::string& user_id, const std::string& keep_jti, int code,
                         const std::string& reason);
  void close_all(int code, const std::string& reason);
  std::size_t size() const;

  // Counts an open socket (authenticated or not) from `address`; false, and
  // nothing counted, when that address or the service is at its cap.
  bool admit(const std::string& address, std::size_t per_address, std::size_t total);
  void release(const std::string& address);

 private:
  struct Entry {
    std::uint64_t id;
    std::weak_ptr<Connection> conn;
    Identity who;
    Presence presence = Presence::online;
  };
  Presence presence_locked(const std::string& user_id) const;
  std::vector<std::shared_ptr<Connection>> collect(const std::string& org_id,
                                                   const std::string& user_id) const;

  mutable std::mutex mutex_;
  // Each send hands its frame to all its sockets while holding this, so sockets that two
  // senders share see the two frames in the same order.
  std::mutex send_order_;
  LagGauge lag_;
  std::unordered_map<std::uint64_t, Entry> by_id_;
  std::unordered_map<std::string, std::vector<std::uint64_t>> by_user_;
  std::unordered_map<std::string, std::size_t> open_by_address_;
  std::size_t open_total_ = 0;
};

}  // namespace orbisk::socket
