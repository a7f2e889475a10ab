#pragma once
// The listeners: the API port (workspace API, chat API under /chat, the chat
// socket at /chat/ws) and the optional web port (the interface's files).
// Beast stays inside server.cpp and ws_session.cpp.
#include <cstdint>
#include <memory>
#include <optional>

#include "app/shared_state.hpp"
#include "http/cors.hpp"
#include "http/router.hpp"
#include "http/static_files.hpp"

namespace orbisk::http {

class Server {
 public:
  Server(SharedState& state, const Router& router, std::optional<StaticFiles> ui);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds the ports (0 or "auto" picks a free one) and starts the I/O and handler threads.
  void start();
  // Stops accepting, closes every socket (1001), lets running handlers finish, joins the threads.
  void stop();
  std::uint16_t port() const;
  std::uint16_t ui_port() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace orbisk::http
