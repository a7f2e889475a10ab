#pragma once
// Message operations shared by the HTTP endpoints and the socket's "mutation".
#include <cstdint>
#include <string>

#include "api/common.hpp"

namespace orbisk::api {

json post_message(Services& s, const auth::Session& session, const std::string& channel_id,
                  const json& body);
json edit_message(Services& s, const auth::Session& session, const std::string& channel_id,
                  std::int64_t id, const std::string& text);
void delete_message(Services& s, const auth::Session& session, const std::string& channel_id,
                    std::int64_t id);
std::int64_t parse_message_id(const std::string& text);

}  // namespace orbisk::api
