#pragma once
// Where the media of a call lives. The service keeps the call record and its
// signalling; a meeting provider creates the call's room and hands each
// participant the token their client opens the room with. Two providers:
// Cloudflare RealtimeKit (an account is configured) and the development
// provider of `--dev`, whose tokens open nothing and say so. The calls are
// blocking: the calls module runs them on its own worker threads.
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/config.hpp"

namespace orbisk::domain::meetings {

// Every development token begins with this; a RealtimeKit token (a JWT) never does.
inline constexpr const char* kDevelopmentTokenPrefix = "orbisk-dev:";

// What the meeting service answered when it refused or failed. The text names
// the step and the service's reason, never a credential.
struct MeetingError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct ParticipantRequest {
  std::string meeting_id, call_id, user_id, name;
};

class MeetingProvider {
 public:
  virtual ~MeetingProvider() = default;
  // "realtimekit" or "development": what the tokens open.
  virtual std::string media() const = 0;
  // Creates the room of a call and answers its meeting id; throws MeetingError.
  virtual std::string create_meeting(const std::string& call_id, const std::string& title) = 0;
  // Adds one person to the room and answers their auth token; throws MeetingError.
  virtual std::string add_participant(const ParticipantRequest& who) = 0;
  // Closes the room of a call that ended: nobody joins it again and anyone
  // still connected is let go. Throws MeetingError.
  virtual void end_meeting(const std::string& meeting_id) = 0;
};

// Tokens that open no media: `--dev` without an account.
class DevelopmentMeetings final : public MeetingProvider {
 public:
  std::string media() const override { return "development"; }
  std::string create_meeting(const std::string& call_id, const std::string& title) override;
  std::string add_participant(const ParticipantRequest& who) override;
  void end_meeting(const std::string&) override {}
};

// The account from the environment (already in `settings`) or, when that is
// empty, from `data_dir`/realtimekit.json. A file that other users may read or
// write, or that is not valid, is refused with a log line saying what to fix.
std::optional<RealtimeKitSettings> load_realtimekit(const RealtimeKitSettings& settings,
                                                    const std::filesystem::path& data_dir);

// Whether the API base is acceptable: https, or http to a loopback address.
bool acceptable_api_base(const std::string& base);

// The provider this process uses: RealtimeKit with an account, the development
// provider with `--dev`, else none (calls are not set up). Logs which one.
std::unique_ptr<MeetingProvider> make_provider(const Config& config);

}  // namespace orbisk::domain::meetings
