#pragma once
// The state every request handler, socket session and domain operation
// shares: the options, the database, the socket hub, the token secret, the
// attempt limits and the public address.
// One instance lives inside `Service` (the whole process object).
#include <memory>

#include "app/config.hpp"
#include "auth/crypto.hpp"
#include "domain/limits.hpp"
#include "socket/hub.hpp"
#include "store/database.hpp"

namespace orbisk {

namespace domain::transcode {
class Transcoder;
}
namespace domain::calls {
class CallService;
}
namespace domain::activity {
struct KeywordCache;
}

struct SharedState {
  const Config& config;
  store::Database& db;
  socket::Hub& hub;
  auth::Secret secret;
  domain::AttemptLimits limits{};
  // The base address of download links, set once the ports are bound.
  std::string public_url{};
  // The background audio transcoder (started with the upload routes).
  std::shared_ptr<domain::transcode::Transcoder> transcoder{};
  // Calls and their ringing (started with the call routes).
  std::shared_ptr<domain::calls::CallService> calls{};
  // Every user's activity keywords (read when a message is first recorded after a change).
  std::shared_ptr<domain::activity::KeywordCache> keywords{};
};

}  // namespace orbisk
