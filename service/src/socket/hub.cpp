#include "socket/hub.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace orbisk::socket {

Frame make_frame(const nlohmann::json& event) {
  return std::make_shared<const std::string>(
      event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

const char* presence_name(Presence p) {
  switch (p) {
    case Presence::online:
      return "online";
    case Presence::away:
      return "away";
    default:
      return "offline";
  }
}

void Hub::attach(std::uint64_t id, const std::shared_ptr<Connection>& conn, Identity who) {
  std::lock_guard lock(mutex_);
  by_user_[who.user_id].push_back(id);
  by_id_[id] = Entry{id, conn, std::move(who), Presence::online};
}

bool Hub::detach(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  auto it = by_id_.find(id);
  if (it == by_id_.end()) return false;
  const auto user = it->second.who.user_id;
  const auto org = it->second.who.org_id;
  by_id_.erase(it);
  auto& ids = by_user_[user];
  ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
  bool last_in_org = true;
  for (auto other : ids) {
    if (by_id_[other].who.org_id == org) last_in_org = false;
  }
  if (ids.empty()) by_user_.erase(user);
  return last_in_org;
}

Presence Hub::presence_locked(const std::string& user_id) const {
  auto it = by_user_.find(user_id);
  if (it == by_user_.end() || it->second.empty()) return Presence::offline;
  for (auto id : it->second) {
    auto e = by_id_.find(id);
    if (e != by_id_.end() && e->second.presence == Presence::online) return Presence::online;
  }
  // Away while any socket is away; sockets whose heartbeats stopped count for nothing.
  for (auto id : it->second) {
    auto e = by_id_.find(id);
    if (e != by_id_.end() && e->second.presence == Presence::away) return Presence::away;
  }
  return Presence::offline;
}

bool Hub::set_presence(std::uint64_t id, Presence p) {
  std::lock_guard lock(mutex_);
  auto it = by_id_.find(id);
  if (it == by_id_.end()) return false;
  const auto before = presence_locked(it->second.who.user_id);
  it->second.presence = p;
  return before != presence_locked(it->second.who.user_id);
}

Presence Hub::presence(const std::string& user_id) const {
  std::lock_guard lock(mutex_);
  return presence_locked(user_id);
}

std::vector<std::shared_ptr<Connection>> Hub::collect(const std::string& org_id,
                                                      const std::string& user_id) const {
  std::vector<std::shared_ptr<Connection>> out;
  auto it = by_user_.find(user_id);
  if (it == by_user_.end()) return out;
  for (auto id : it->second) {
    auto e = by_id_.find(id);
    if (e == by_id_.end() || (!org_id.empty() && e->second.who.org_id != org_id)) continue;
    if (auto c = e->second.conn.lock()) out.push_back(std::move(c));
  }
  return out;
}

void Hub::send_to_users(const std::string& org_id, const std::vector<std::string>& user_ids,
                        const Frame& frame) {
  std::vector<std::shared_ptr<Connection>> targets;
  {
    std::lock_guard lock(mutex_);
    for (const auto& user : user_ids) {
      auto more = collect(org_id, user);
      targets.insert(targets.end(), std::make_move_iterator(more.begin()),
                     std::make_move_iterator(more.end()));
    }
  }
  std::lock_guard order(send_order_);
  for (auto& t : targets) t->send(frame);
}

void Hub::send_to_user(const std::string& org_id, const std::string& user_id, const Frame& frame) {
  send_to_users(org_id, {user_id}, frame);
}

void Hub::send_to_org(const std::string& org_id, const Frame& frame) {
  std::vector<std::shared_ptr<Connection>> targets;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, e] : by_id_) {
      if (e.who.org_id != org_id) continue;
      if (auto c = e.conn.lock()) targets.push_back(std::move(c));
    }
  }
  std::lock_guard order(send_order_);
  for (auto& t : targets) t->send(frame);
}

void Hub::send_unread_counts(const std::string& org_id,
                             const std::vector<std::pair<std::string, UnreadCount>>& counts) {
  std::vector<std::pair<std::shared_ptr<Connection>, const UnreadCount*>> targets;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [user, count] : counts) {
      for (auto& c : collect(org_id, user)) targets.emplace_back(std::move(c), &count);
    }
  }
  std::lock_guard order(send_order_);
  for (auto& [t, count] : targets) t->send_unread(*count);
}

std::vector<std::string> Hub::connected(const std::string& org_id,
                                        const std::vector<std::string>& user_ids) const {
  std::vector<std::string> out;
  std::lock_guard lock(mutex_);
  for (const auto& user : user_ids) {
    auto it = by_user_.find(user);
    if (it == by_user_.end()) continue;
    const bool bound = std::any_of(it->second.begin(), it->second.end(), [&](auto id) {
      auto e = by_id_.find(id);
      return e != by_id_.end() && (org_id.empty() || e->second.who.org_id == org_id);
    });
    if (bound) out.push_back(user);
  }
  return out;
}

bool Hub::await_room(std::chrono::milliseconds limit) {
  return lag_.await_room([this] { return size(); }, limit);
}

void Hub::close_user(const std::string& org_id, const std::string& user_id, int code,
                     const std::string& reason) {
  std::vector<std::shared_ptr<Connection>> targets;
  {
    std::lock_guard lock(mutex_);
    targets = collect(org_id, user_id);
  }
  for (auto& t : targets) t->close(code, reason);
}

void Hub::close_token(const std::string& jti, int code, const std::string& reason) {
  std::vector<std::shared_ptr<Connection>> targets;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, e] : by_id_) {
      if (e.who.jti != jti) continue;
      if (auto c = e.conn.lock()) targets.push_back(std::move(c));
    }
  }
  for (auto& t : targets) t->close(code, reason);
}

void Hub::close_user_except(const std::string& user_id, const std::string& keep_jti, int code,
                            const std::string& reason) {
  std::vector<std::shared_ptr<Connection>> targets;
  {
    std::lock_guard lock(mutex_);
    auto it = by_user_.find(user_id);
    if (it != by_user_.end()) {
      for (auto id : it->second) {
        auto e = by_id_.find(id);
        if (e == by_id_.end() || e->second.who.jti == keep_jti) continue;
        if (auto c = e->second.conn.lock()) targets.push_back(std::move(c));
      }
    }
  }
  for (auto& t : targets) t->close(code, reason);
}

void Hub::close_all(int code, const std::string& reason) {
  std::vector<std::shared_ptr<Connection>> targets;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, e] : by_id_) {
      if (auto c = e.conn.lock()) targets.push_back(std::move(c));
    }
  }
  for (auto& t : targets) t->close(code, reason);
}

bool Hub::admit(const std::string& address, std::size_t per_address, std::size_t total) {
  std::lock_guard lock(mutex_);
  auto& count = open_by_address_[address];
  if (count >= per_address || open_total_ >= total) {
    if (count == 0) open_by_address_.erase(address);
    return false;
  }
  ++count;
  ++open_total_;
  return true;
}

void Hub::release(const std::string& address) {
  std::lock_guard lock(mutex_);
  auto it = open_by_address_.find(address);
  if (it == open_by_address_.end()) return;
  if (--it->second == 0) open_by_address_.erase(it);
  --open_total_;
}

std::size_t Hub::size() const {
  std::lock_guard lock(mutex_);
  return by_id_.size();
}

}  // namespace orbisk::socket
