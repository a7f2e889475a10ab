#pragma once
// Cloudflare RealtimeKit's REST API through libcurl: create a meeting, add a
// participant (which answers the participant's auth token). Every request
// carries the account's API token as a bearer token, is limited in time
// (connection included) and in answer size, and follows no redirect.
//
// The paths and shapes, in one place (Cloudflare's public API documentation):
//   POST {base}/accounts/{account}/realtime/kit/{app}/meetings
//        {"title": ...}                                  -> {"success": true, "data": {"id": ...}}
//   POST {base}/accounts/{account}/realtime/kit/{app}/meetings/{meeting}/participants
//        {"name", "preset_name", "custom_participant_id"} -> {"success": true, "data": {"token":
//        ...}}
// A failure answers a non-2xx status or "success": false with "errors": [{"message"}].
#include <nlohmann/json.hpp>
#include <string>

#include "app/config.hpp"
#include "domain/meeting_provider.hpp"

namespace orbisk::domain::meetings {

class RealtimeKitClient final : public MeetingProvider {
 public:
  explicit RealtimeKitClient(RealtimeKitSettings settings);
  std::string media() const override { return "realtimekit"; }
  std::string create_meeting(const std::string& call_id, const std::string& title) override;
  std::string add_participant(const ParticipantRequest& who) override;

 private:
  // POSTs `body` to base + path; answers the "data" object of a successful answer.
  nlohmann::json post(const std::string& what, const std::string& path, const nlohmann::json& body);
  RealtimeKitSettings settings_;
};

}  // namespace orbisk::domain::meetings
