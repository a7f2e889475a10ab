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
//   PATCH {base}/accounts/{account}/realtime/kit/{app}/meetings/{meeting}
//        {"status": "INACTIVE"}                          -> {"success": true, ...}
//   POST {base}/accounts/{account}/realtime/kit/{app}/meetings/{meeting}/active-session/kick-all
//        {}                                              -> {"success": true, ...}; 404 when no
//        session is running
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
  // Marks the meeting inactive, then ends its session if one still runs.
  void end_meeting(const std::string& meeting_id) override;

 private:
  struct Reply {
    long status = 0;
    nlohmann::json answer;
  };
  // Sends `body` with `method` to base + path; throws MeetingError only when no answer came.
  Reply send(const char* method, const std::string& what, const std::string& path,
             const nlohmann::json& body);
  // The answer's "data" (an object when `object_data`); throws MeetingError for a failure.
  static nlohmann::json data_of(const std::string& what, const Reply& reply, bool object_data);
  // POSTs `body` to base + path; answers the "data" object of a successful answer.
  nlohmann::json post(const std::string& what, const std::string& path, const nlohmann::json& body);
  RealtimeKitSettings settings_;
};

}  // namespace orbisk::domain::meetings
