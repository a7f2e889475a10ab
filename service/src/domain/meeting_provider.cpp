/*
 * Chooses the service that backs calls. RealtimeKit settings come from the configuration when all
 * three required fields are set, otherwise from realtimekit.json in the data folder, which is read
 * only when it is a regular file owned by the effective user with no group or other permission
 * bits. The API base must then pass acceptable_api_base. make_provider prefers a RealtimeKit
 * client, falls back to development meetings in development mode, and otherwise returns no
 * provider.
 */
#include "domain/meeting_provider.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string_view>

#include "app/log.hpp"
#include "auth/crypto.hpp"
#include "domain/realtimekit.hpp"

namespace orbisk::domain::meetings {

namespace {

// Reading stops once the text passes 64 KiB, and the truncated text then fails to parse.
constexpr std::size_t kMaxSettingsFile = 64 * 1024;

// A file descriptor closed when it goes out of scope.
struct Fd {
  int fd = -1;
  // Takes ownership of a descriptor; a negative one is never closed.
  explicit Fd(int f) : fd(f) {}
  // Not copyable, so one descriptor cannot be closed twice.
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

// Development meeting ids are just the call id with a fixed prefix; the second argument is
// ignored.
std::string DevelopmentMeetings::create_meeting(const std::string& call_id, const std::string&) {
  return "dev-" + call_id;
}

std::string DevelopmentMeetings::add_participant(const ParticipantRequest& who) {
  // The random part makes two tokens for the same call and user differ.
  return std::string(kDevelopmentTokenPrefix) + who.call_id + ":" + who.user_id + ":" +
         auth::random_token(12);
}

bool acceptable_api_base(const std::string& base) {
  // Any https base with at least one character after the scheme is accepted.
  if (starts_with(base, "https://")) return base.size() > 8;
  for (const char* loopback : {"http://127.0.0.1", "http://localhost", "http://[::1]"}) {
    if (!starts_with(base, loopback)) continue;
    const auto rest = std::string_view(base).substr(std::string_view(loopback).size());
    if (rest.empty() || rest.front() == ':' || rest.front() == '/') return true;
  }
  return false;
}

std::optional<RealtimeKitSettings> load_realtimekit(const RealtimeKitSettings& settings,
                                                    const std::filesystem::path& data_dir) {
  RealtimeKitSettings out = settings;
  // Settings from the configuration win; the file is read only when they are incomplete.
  if (!out.configured()) {
    const auto file = data_dir / "realtimekit.json";
    // Opened without following a link and checked on the open file, so the
    // file that is read is the file whose mode was checked.
    Fd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    // A missing file is the silent case; other open failures are logged.
    if (fd.fd < 0) {
      if (errno != ENOENT)
        log::line("calls", "cannot open " + file.string() + " (" + std::strerror(errno) +
                               "); calls have no meeting service");
      return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      log::line("calls", file.string() + " is not a regular file; calls have no meeting service");
      return std::nullopt;
    }
    // 077 covers every group and other permission bit: mode 0600 passes, 0640 does not, and a file
    // owned by another user is refused whatever its mode.
    if ((st.st_mode & 077) != 0 || st.st_uid != ::geteuid()) {
      log::line("calls", file.string() +
                             " is open to other users (it holds the RealtimeKit API token); it is "
                             "ignored until its owner alone may read it: chown to the service's "
                             "user and chmod 600 " +
                             file.string());
      return std::nullopt;
    }
    std::string text;
    char buffer[4096];
    for (;;) {
      const auto n = ::read(fd.fd, buffer, sizeof buffer);
      // A read interrupted by a signal is retried; end of file or an error ends the loop.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
      if (text.size() > kMaxSettingsFile) break;
    }
    // Non-throwing parse: bad text yields a discarded value, every field below reads as empty, and
    // the configured check rejects it.
    const auto doc = nlohmann::json::parse(text, nullptr, false);
    auto field = [&](const char* name) -> std::string {
      if (!doc.is_object() || !doc.contains(name) || !doc[name].is_string()) return {};
      return doc[name].get<std::string>();
    };
    out.account_id = field("accountId");
    out.app_id = field("appId");
    out.api_token = field("apiToken");
    // preset and apiBase keep the configured defaults when the file leaves them out or empty.
    if (auto preset = field("preset"); !preset.empty()) out.preset = preset;
    if (auto base = field("apiBase"); !base.empty()) out.api_base = base;
    if (!out.configured()) {
      log::line("calls", file.string() +
                             " needs the texts accountId, appId and apiToken (and may name "
                             "preset); calls have no meeting service");
      return std::nullopt;
    }
  }
  while (!out.api_base.empty() && out.api_base.back() == '/') out.api_base.pop_back();
  if (!acceptable_api_base(out.api_base)) {
    log::line("calls",
              "the RealtimeKit API base must be an https address (plain http only on "
              "this machine); calls have no meeting service");
    return std::nullopt;
  }
  return out;
}

std::unique_ptr<MeetingProvider> make_provider(const Config& config) {
  const bool named = !config.realtimekit.account_id.empty() || !config.realtimekit.app_id.empty() ||
                     !config.realtimekit.api_token.empty();
  // A partial environment setup is only warned about; the file is still tried.
  if (named && !config.realtimekit.configured()) {
    log::line("calls",
              "ORBISK_REALTIMEKIT_ACCOUNT_ID, ORBISK_REALTIMEKIT_APP_ID and "
              "ORBISK_REALTIMEKIT_API_TOKEN must all be set; looking for realtimekit.json instead");
  }
  if (auto account = load_realtimekit(config.realtimekit, config.data_dir)) {
    log::line("calls", "meetings through Cloudflare RealtimeKit (app " + account->app_id +
                           ", preset " + account->preset + ")");
    return std::make_unique<RealtimeKitClient>(std::move(*account));
  }
  if (config.dev) {
    log::line("calls",
              "no meeting service is configured: development mode hands out development tokens "
              "(calls ring and are recorded, with no audio or video)");
    return std::make_unique<DevelopmentMeetings>();
  }
  log::line("calls",
            "no meeting service is configured: calls answer 503 (set ORBISK_REALTIMEKIT_* or "
            "write realtimekit.json into the data folder)");
  // No provider at all; the log line above says calls answer 503 in that case.
  return nullptr;
}

}  // namespace orbisk::domain::meetings
