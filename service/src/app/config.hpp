#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orbisk {

enum class BillingMode { open, required };

// At most `max` attempts within `window_seconds` (a sliding window).
struct RateLimit {
  std::int64_t max;
  std::int64_t window_seconds;
};

// Limits against guessing and flooding; `--limit NAME=MAX/SECONDS` changes one.
struct Limits {
  RateLimit sign_in_per_account{10, 15 * 60};       // failed sign-ins of one account
  RateLimit sign_in_per_address{100, 15 * 60};      // failed sign-ins from one client address
  RateLimit preflight_per_address{100, 10 * 60};    // e-mail preflights from one client address
  RateLimit reset_mails_per_email{3, 60 * 60};      // reset-code mails to one address
  RateLimit reset_mails_per_address{20, 60 * 60};   // reset-code requests from one client address
  RateLimit reset_checks_per_address{30, 15 * 60};  // wrong reset codes from one client address
  RateLimit signups_per_email{10, 60 * 60};         // sign-up attempts for one e-mail address
  RateLimit signups_per_address{100, 60 * 60};      // sign-up attempts from one client address
  RateLimit access_requests_per_email{5, 60 * 60};  // access requests for one e-mail address
  RateLimit access_requests_per_address{50, 60 * 60};  // access requests from one client address
  RateLimit call_starts_per_user{20, 10 * 60};         // calls started by one member
};

// An SMTP server for outgoing mail (--smtp-*). Without a host mails stay in the
// development outbox only. The password comes from ORBISK_SMTP_PASSWORD or
// --smtp-password-file, never from the command line, and is never logged.
struct SmtpSettings {
  std::string host;
  std::uint16_t port = 587;
  std::string user, password;
  std::string from = "Orbisk <no-reply@orbisk.dev>";
};

// A Cloudflare RealtimeKit account that holds the media of calls. Read from
// ORBISK_REALTIMEKIT_ACCOUNT_ID, _APP_ID, _API_TOKEN and _PRESET, or from the
// file realtimekit.json in the data folder (readable by its owner only);
// never from the command line. The API token is never logged.
struct RealtimeKitSettings {
  std::string account_id, app_id, api_token;
  std::string preset = "group_call_host";  // the preset every participant gets
  // The REST API's base (ORBISK_REALTIMEKIT_API_BASE); plain http only for a loopback address.
  std::string api_base = "https://api.cloudflare.com/client/v4";
  std::int64_t timeout_ms = 10'000;  // one REST request at most, connection included
  bool configured() const {
    return !account_id.empty() && !app_id.empty() && !api_token.empty() && !preset.empty();
  }
};

// Process options (design.md: --port, --ui-port, --data, --seed demo,
// --billing open|required, --dev) plus the web build folder.
struct Config {
  std::string bind_address = "127.0.0.1";
  std::uint16_t port = 8787;         // 0: any free port
  std::uint16_t ui_port = 8788;      // 0 turns the web port off
  bool ui_port_any = false;          // --ui-port auto: the web port on any free port
  std::filesystem::path ports_file;  // --ports-file: the bound ports are written here
  std::filesystem::path data_dir;
  std::filesystem::path ui_dir;  // empty: no web build served
  bool seed_demo = false;
  bool dev = false;
  BillingMode billing = BillingMode::open;
  std::vector<std::string> extra_origins;  // --cors-origin (repeatable)
  std::string demo_password = "orbisk-demo";
  std::int64_t token_ttl_seconds = 30LL * 24 * 3600;
  std::size_t body_limit = 10U * 1024 * 1024;
  std::size_t upload_limit = 50U * 1024 * 1024;  // file content of one upload (--upload-limit MB)
  std::string ffmpeg = "ffmpeg";                 // audio transcoder (--ffmpeg PATH)
  std::int64_t transcode_timeout_ms = 120'000;   // one transcode at most (--transcode-timeout S)
  std::size_t header_limit = 16U * 1024;
  std::size_t socket_frame_limit = 64U * 1024;
  // A socket without a presence heartbeat for this long counts as gone (its
  // client beats every 25 to 35 s, so this is two missed beats).
  std::int64_t presence_expiry_ms = 75'000;
  std::int64_t socket_auth_timeout_ms = 10'000;  // a socket must authenticate within this
  std::size_t sockets_per_address = 100;         // open chat sockets from one client address
  std::size_t sockets_total = 5000;              // open chat sockets in all
  // A socket further behind than this many frames or bytes is closed 1013 (its client
  // reconnects and catches up).
  std::size_t socket_queue_frames = 4096;
  std::size_t socket_queue_bytes = 8U * 1024 * 1024;
  std::size_t socket_lag_frames = 64;  // a socket with more frames queued lags
  // A socket sends a channel's unread count at most once per interval (the newest value).
  std::int64_t socket_unread_interval_ms = 200;
  // While most sockets lag, a new post waits at most this long for them to catch up.
  std::int64_t socket_lag_wait_ms = 500;
  Limits limits;
  SmtpSettings smtp;
  RealtimeKitSettings realtimekit;
  std::int64_t call_ring_timeout_ms = 45'000;  // how long a new call rings (--call-ring-timeout S)
  // Tests only: the clock of call ringing (epoch ms); empty: the system clock.
  std::function<std::int64_t()> call_clock;
  // The address clients reach the service at (update downloads, accepted Host
  // names); empty: http://127.0.0.1:<port>.
  std::string public_url;
  unsigned threads = 4;  // I/O threads and request handler threads (each)
  bool quiet = false;
  bool fast_password_hash = false;  // tests only: minimal Argon2id cost
};

// Parses argv; on error returns nothing and fills `error`. `--help` sets `help`.
std::optional<Config> parse_args(int argc, char** argv, std::string& error, bool& help);
std::string usage();

}  // namespace orbisk
