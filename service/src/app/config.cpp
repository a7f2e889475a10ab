/*
 * Builds a Config from the environment and the command line, and supplies the usage text.
 * parse_args starts from the defaults in Config and applies non-empty environment variables first.
 * It then walks argv left to right, so a later option overwrites an earlier one, and
 * --smtp-password-file overwrites ORBISK_SMTP_PASSWORD. Number options go through parse_count or
 * parse_port, which reject any trailing text, and --limit goes through parse_limit, which picks
 * one field of Limits by name. The first bad option ends parsing with nothing returned and a
 * message in error; --help ends it with help set.
 */
#include "app/config.hpp"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <string_view>

namespace orbisk {
namespace {
// Reads a strictly positive int64 from the whole of text, and writes out only on success: "15"
// gives 15, while "0", "-3", "15s", an empty string or a value beyond int64 all fail.
bool parse_count(std::string_view text, std::int64_t& out) {
  std::int64_t value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || ptr != text.data() + text.size() || value <= 0) return false;
  out = value;
  return true;
}

// "sign-in-account=10/900"
bool parse_limit(std::string_view text, Limits& limits) {
  // Splits NAME=MAX/SECONDS at the first '=' and the first '/': for "signup-email=5/600", eq is 12
  // and slash is 14, so MAX is "5" and SECONDS is "600".
  const auto eq = text.find('=');
  const auto slash = text.find('/');
  // No separator, or a '/' before the '=', is rejected, which keeps slash - eq - 1 from wrapping
  // below zero; an empty MAX such as "x=/60" then fails in parse_count.
  if (eq == std::string_view::npos || slash == std::string_view::npos || slash < eq) return false;
  const auto name = text.substr(0, eq);
  // Maps the name to the Limits field it overrides; matching is exact, so "Signup-email" or any
  // other name leaves target null and the whole option fails.
  RateLimit* target = name == "sign-in-account"          ? &limits.sign_in_per_account
                      : name == "sign-in-address"        ? &limits.sign_in_per_address
                      : name == "preflight-address"      ? &limits.preflight_per_address
                      : name == "reset-mail-email"       ? &limits.reset_mails_per_email
                      : name == "reset-mail-address"     ? &limits.reset_mails_per_address
                      : name == "reset-check-address"    ? &limits.reset_checks_per_address
                      : name == "signup-email"           ? &limits.signups_per_email
                      : name == "signup-address"         ? &limits.signups_per_address
                      : name == "access-request-email"   ? &limits.access_requests_per_email
                      : name == "access-request-address" ? &limits.access_requests_per_address
                      : name == "call-start-user"        ? &limits.call_starts_per_user
                                                         : nullptr;
  // Parsed into a temporary, so a rejected value leaves the existing limit, whether the default or
  // one from an earlier --limit, untouched.
  RateLimit value{};
  // Both numbers must be positive and the window at most 86400 seconds (one day); MAX has no upper
  // bound.
  if (!target || !parse_count(text.substr(eq + 1, slash - eq - 1), value.max) ||
      !parse_count(text.substr(slash + 1), value.window_seconds) ||
      value.window_seconds > 24 * 3600) {
    return false;
  }
  *target = value;
  return true;
}

// Unlike parse_count, this accepts 0, which --port reads as any free port and --ui-port as the web
// port turned off; anything above 65535 or with trailing text fails.
bool parse_port(std::string_view text, std::uint16_t& out) {
  unsigned value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || ptr != text.data() + text.size() || value > 65535) return false;
  out = static_cast<std::uint16_t>(value);
  return true;
}
}  // namespace

// The defaults printed here repeat those in Config and Limits, so a changed default has to be
// changed in both places.
std::string usage() {
  return "usage: orbisk-service [--port N|auto] [--ui-port N|auto] [--ports-file FILE]\n"
         "                      [--data DIR] [--ui-dir DIR]\n"
         "                      [--seed demo] [--billing open|required] [--dev]\n"
         "                      [--cors-origin ORIGIN]... [--threads N] [--quiet]\n"
         "  --port       API, chat API and chat socket port (default 8787; 0 or auto: any free)\n"
         "  --ui-port    web build port (default 8788, 0 turns it off, auto: any free port)\n"
         "  --ports-file write {\"port\":N,\"uiPort\":M} there once both ports are bound\n"
         "  --data       data folder: database and token secret (default ./orbisk-data)\n"
         "  --ui-dir     web build of the interface (default build/ui when it exists)\n"
         "  --seed demo  create the demo account, workspace, channels and messages\n"
         "  --billing    open (default): every workspace is allowed; required: a plan is needed\n"
         "  --dev        development pages (GET /dev/outbox)\n"
         "  --threads    I/O threads and request handler threads, each (default 4)\n"
         "  --upload-limit MB  file content of one upload (50)\n"
         "  --ffmpeg PATH  audio transcoder (default: ffmpeg in PATH)\n"
         "  --transcode-timeout S  time limit of one audio transcode (120)\n"
         "  --public-url the address clients use (update downloads, accepted Host names)\n"
         "  --call-ring-timeout S  how long a new call rings before it counts as missed (45)\n"
         "  --limit NAME=MAX/SECONDS  attempt limits: sign-in-account (10/900),\n"
         "               sign-in-address (100/900), preflight-address (100/600),\n"
         "               reset-mail-email (3/3600), reset-mail-address (20/3600),\n"
         "               reset-check-address (30/900), signup-email (10/3600),\n"
         "               signup-address (100/3600), access-request-email (5/3600),\n"
         "               access-request-address (50/3600), call-start-user (20/600)\n"
         "  --socket-auth-timeout MS (10000), --sockets-per-address N (100), --sockets-total N "
         "(5000)\n"
         "  --socket-queue-frames N (4096), --socket-queue-bytes N (8388608)  a socket further\n"
         "               behind is closed 1013; --socket-lag-frames N (64)  more queued: it lags\n"
         "  --socket-unread-interval MS (200)  at most one unread count per channel and socket\n"
         "  --socket-lag-wait MS (500)  how long a post waits while most sockets lag\n"
         "  --smtp-host HOST, --smtp-port N (587), --smtp-user NAME, --smtp-from MAILBOX,\n"
         "  --smtp-password-file FILE  outgoing mail through this server (STARTTLS required\n"
         "               unless HOST is a loopback address)\n"
         "Environment: ORBISK_DEMO_PASSWORD (default orbisk-demo), ORBISK_TOKEN_TTL (seconds),\n"
         "             ORBISK_SMTP_PASSWORD.\n"
         "Calls: ORBISK_REALTIMEKIT_ACCOUNT_ID, ORBISK_REALTIMEKIT_APP_ID,\n"
         "       ORBISK_REALTIMEKIT_API_TOKEN, ORBISK_REALTIMEKIT_PRESET (group_call_host), or "
         "the\n"
         "       same as accountId, appId, apiToken, preset in DATA/realtimekit.json (mode 0600).\n"
         "       Without an account, --dev hands out development tokens (no audio or video)\n"
         "       and otherwise calls answer 503.\n";
}

// Returns a Config only after every argument is consumed; nullopt means either an error, with
// error filled, or --help, with help set and error left as it was.
std::optional<Config> parse_args(int argc, char** argv, std::string& error, bool& help) {
  Config config;
  config.data_dir = "orbisk-data";
  // Environment values are applied before the arguments, and an empty variable counts as unset.
  if (const char* pw = std::getenv("ORBISK_DEMO_PASSWORD"); pw && *pw) config.demo_password = pw;
  if (const char* pw = std::getenv("ORBISK_SMTP_PASSWORD"); pw && *pw) config.smtp.password = pw;
  // Each pair ties a variable name to the RealtimeKitSettings field it fills, so an unset variable
  // keeps the field's default, such as the preset group_call_host.
  for (const auto& [name, field] :
       {std::pair{"ORBISK_REALTIMEKIT_ACCOUNT_ID", &config.realtimekit.account_id},
        std::pair{"ORBISK_REALTIMEKIT_APP_ID", &config.realtimekit.app_id},
        std::pair{"ORBISK_REALTIMEKIT_API_TOKEN", &config.realtimekit.api_token},
        std::pair{"ORBISK_REALTIMEKIT_PRESET", &config.realtimekit.preset},
        std::pair{"ORBISK_REALTIMEKIT_API_BASE", &config.realtimekit.api_base}}) {
    if (const char* value = std::getenv(name); value && *value) *field = value;
  }
  // A TTL of zero or below, or text that reads as zero, falls back to 30 days (2592000 seconds).
  if (const char* ttl = std::getenv("ORBISK_TOKEN_TTL"); ttl && *ttl) {
    config.token_ttl_seconds = std::strtoll(ttl, nullptr, 10);
    if (config.token_ttl_seconds <= 0) config.token_ttl_seconds = 30LL * 24 * 3600;
  }
  // Records an explicit --ui-dir so the build/ui fallback below never replaces it.
  bool ui_dir_given = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Consumes the next argument as this option's value by advancing i, so the for loop skips it;
    // when the option is the last argument it fails with "NAME needs a value".
    auto value = [&](std::string_view name) -> std::optional<std::string_view> {
      if (i + 1 >= argc) {
        error = std::string(name) + " needs a value";
        return std::nullopt;
      }
      return std::string_view(argv[++i]);
    };
    // --help stops parsing at once, so options after it are never checked.
    if (arg == "--help" || arg == "-h") {
      help = true;
      return std::nullopt;
    } else if (arg == "--port" || arg == "--ui-port") {
      auto v = value(arg);
      if (!v) return std::nullopt;
      // For --port, auto is stored as port 0; for --ui-port it sets ui_port_any and leaves ui_port
      // as it is.
      if (*v == "auto") {  // any free port; --ports-file or the log tells which
        if (arg == "--port")
          config.port = 0;
        else
          config.ui_port_any = true;
      } else if (!parse_port(*v, arg == "--port" ? config.port : config.ui_port)) {
        error = "invalid port: " + std::string(*v);
        return std::nullopt;
      }
    } else if (arg == "--limit") {
      auto v = value(arg);
      if (!v) return std::nullopt;
      // parse_limit changes only the named field, so several --limit options combine, and a
      // repeated name keeps its last value.
      if (!parse_limit(*v, config.limits)) {
        error = "invalid --limit " + std::string(*v) +
                " (NAME=MAX/SECONDS, window up to a day; names: sign-in-account, sign-in-address, "
                "preflight-address, reset-mail-email, reset-mail-address, reset-check-address, "
                "signup-email, signup-address, access-request-email, access-request-address, "
                "call-start-user)";
        return std::nullopt;
      }
    } else if (arg == "--socket-auth-timeout" || arg == "--sockets-per-address" ||
               arg == "--sockets-total" || arg == "--socket-queue-frames" ||
               arg == "--socket-queue-bytes" || arg == "--socket-lag-frames" ||
               arg == "--socket-unread-interval" || arg == "--socket-lag-wait") {
      auto v = value(arg);
      if (!v) return std::nullopt;
      std::int64_t n = 0;
      // All eight socket options share one check: a positive whole number with no upper bound.
      // Because n is positive, the size_t casts below keep its value.
      if (!parse_count(*v, n)) {
        error = std::string(arg) + " must be a positive whole number";
        return std::nullopt;
      }
      // The value goes to the field that matches the option name; the final else can only be
      // --socket-lag-wait.
      if (arg == "--socket-auth-timeout")
        config.socket_auth_timeout_ms = n;
      else if (arg == "--sockets-per-address")
        config.sockets_per_address = static_cast<std::size_t>(n);
      else if (arg == "--sockets-total")
        config.sockets_total = static_cast<std::size_t>(n);
      else if (arg == "--socket-queue-frames")
        config.socket_queue_frames = static_cast<std::size_t>(n);
      else if (arg == "--socket-queue-bytes")
        config.socket_queue_bytes = static_cast<std::size_t>(n);
      else if (arg == "--socket-lag-frames")
        config.socket_lag_frames = static_cast<std::size_t>(n);
      else if (arg == "--socket-unread-interval")
        config.socket_unread_interval_ms = n;
      else
        config.socket_lag_wait_ms = n;
    } else if (arg == "--public-url") {
      auto v = value(arg);
      if (!v) return std::nullopt;
      std::string url(*v);
      while (!url.empty() && url.back() == '/') url.pop_back();
      if ((url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) ||
          url.find_first_of("/?# ", url.find("//") + 2) != std::string::npos) {
        error = "--public-url must be http(s)://HOST[:PORT] without a path";
        return std::nullopt;
      }
      config.public_url = url;
    } else if (arg == "--ports-file") {
      auto v = value(arg);
      if (!v) return std::nullopt;
      config.ports_file = std::string(*v);
    } else if (arg == "--upload-limit") {
      auto v = value(arg);
      if (!v) return std::nullopt;
      std::int64_t mb = 0;
      const auto [end, parse_error] = std::from_chars(v->data(), v->data() + v->size(), mb);
      // Checks the same things as parse_count and also bounds the value to 1..4096 MB.
      if (parse_error != std::errc() || end != v->data() + v->size() || mb < 1 || mb > 4096) {
        error = "--upload-limit must be a whole number of MB from 1 to 4096";
        return std::nullopt;
      }
      // Converts MB to bytes: 50 gives 52428800 and 4096 gives 4294967296.
      config.upload_limit = static_cast<std::size_t>(mb) * 1024 * 1024;
    } else if (arg == "--ffmpeg") {
      auto v = value(arg);
      if (!v) return std::nullopt;
      config.ffmpeg = std::string(*v);
    } else if (arg == "--transcode-timeout") {
      auto v = value(arg);
      if (!v) return std::nullopt;
      std::int64_t seconds = 0;
      const auto [end, parse_error] = std::from_chars(v->data(), v->data() + v->size(), seconds);
      if (parse_error != std::errc() || end != v->data() + v->size() || seconds < 1 ||
          seconds > 3600) {
        error = "--transcode-timeout must be a whole number of seconds from 1 to 3600";
        return std::nullopt;
      }
      // Converts seconds to the milliseconds the Config field holds: 120 gives 120000.
      config.transcode_timeout_ms = seconds * 1000;
    } else if (arg == "--call-ring-timeout") {
      auto v = value(arg);
      if (!v) return std::nullopt;
      std::int64_t seconds = 0;
      // parse_count already rejects zero and below, so only the upper bound of 600 seconds is
      // checked here.
      if (!parse_count(*v, seconds) || seconds > 600) {
        error = "--call-ring-timeout must be a whole number of seconds from 1 to 600";
        return std::nullopt;
      }
      config.call_ring_timeout_ms = seconds * 1000;
    } else if (arg == "--data") {
      auto v = value(arg);
      if (!v) return std::nullopt;
      config.data_dir = std::string(*v);
    } else if (arg == "--ui-dir") {
      auto v = value(arg);
      if (!v) return std::nullopt;
      config.ui_dir = std::string(*v);
      ui_dir_given = true;
    } else if (arg == "--seed") {
      auto v = value(arg);
      if (!v) return std::nullopt;
      if (*v != "demo") {
        error = "unknown seed: " + std::string(*v) + " (only \"demo\")";
        return std::nullopt;
      }
      config.seed_demo = true;
    } else if (arg == "--billing") {
      auto v = value(arg);
      if (!v) return std::nullopt;
      if (*v == "open") {
        config.billing = BillingMode::open;
      } else if (*v == "required") {
        config.billing = BillingMode::required;
      } else {
        error = "--billing must be open or required";
        return std::nullopt;
      }
    } else if (arg == "--smtp-host" || arg == "--smtp-user" || arg == "--smtp-from") {
      auto v = value(arg);
      if (!v) return std::nullopt;
      // Binds a reference to one of the three SmtpSettings strings, so a single assignment serves
      // all three options.
      auto& field = arg == "--smtp-host"   ? config.smtp.host
                    : arg == "--smtp-user" ? config.smtp.user
                                           : config.smtp.from;
      field = std::string(*v);
    } else if (arg == "--smtp-port") {
      auto v = value(arg);
      if (!v) return std::nullopt;
      const auto n = std::strtol(std::string(*v).c_str(), nullptr, 10);
      if (n < 1 || n > 65535) {
        error = "--smtp-port must be 1..65535";
        return std::nullopt;
      }
      config.smtp.port = static_cast<std::uint16_t>(n);
    } else if (arg == "--smtp-password-file") {
      auto v = value(arg);
      if (!v) return std::nullopt;
      std::ifstream file{std::string(*v)};
      // Only the first line of the file becomes the password, without its newline; an unreadable
      // file, or one with no line at all, fails.
      if (!file || !std::getline(file, config.smtp.password)) {
        error = "--smtp-password-file: cannot read " + std::string(*v);
        return std::nullopt;
      }
    } else if (arg == "--dev") {
      config.dev = true;
    } else if (arg == "--fast-password-hash") {
      config.fast_password_hash = true;  // for test suites; never for real accounts
    } else if (arg == "--quiet") {
      config.quiet = true;
    } else if (arg == "--cors-origin") {
      auto v = value(arg);
      if (!v) return std::nullopt;
      // Each --cors-origin appends one entry to extra_origins, so the option can repeat.
      config.extra_origins.emplace_back(*v);
    } else if (arg == "--threads") {
      auto v = value(arg);
      if (!v) return std::nullopt;
      config.threads = static_cast<unsigned>(std::strtoul(std::string(*v).c_str(), nullptr, 10));
      if (config.threads == 0 || config.threads > 64) {
        error = "--threads must be 1..64";
        return std::nullopt;
      }
    } else {
      error = "unknown option: " + std::string(arg);
      return std::nullopt;
    }
  }
  // Without --ui-dir, build/ui relative to the working directory is used when it exists as a
  // folder; otherwise ui_dir stays empty and no web build is served.
  if (!ui_dir_given && std::filesystem::is_directory("build/ui")) config.ui_dir = "build/ui";
  return config;
}

}  // namespace orbisk
