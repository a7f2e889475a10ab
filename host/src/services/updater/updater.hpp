// The updater service: asks the update endpoint for a newer release, downloads
// its archive, verifies the archive's minisign signature and installs it over
// the running application. Blocking calls; the bridge runs them off the main
// thread.
#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "installer.hpp"
#include "release.hpp"

namespace orbisk::updater {

// Bounds of the two requests: a server cannot make the updater hold more
// bytes or wait longer than this.
struct UpdateLimits {
  std::uint64_t max_check_bytes = 64 * 1024;
  std::uint64_t max_archive_bytes = 200ull * 1024 * 1024;
  std::chrono::milliseconds check_time{std::chrono::seconds(30)};
  std::chrono::milliseconds download_time{std::chrono::minutes(15)};
};

// The text of the refusal of a build that has no update public key.
inline constexpr const char* kUpdatesNotConfigured =
    "updates are not configured: this build has no key to verify updates with";

struct UpdaterSettings {
  std::string endpoint;    // URL template with {{current_version}}, {{target}}, {{arch}}
  std::string public_key;  // minisign public key (base64 of the key file)
  bool allow_loopback_http = false;
  std::string current_version;
  std::string target;
  std::string arch;
  InstallTarget install;
  UpdateLimits limits = {};
};

struct Update {
  std::string current_version;
  Release release;
};

// One event of a download, as sent over the progress channel.
struct DownloadEvent {
  enum class Kind { Started, Progress, Finished };
  Kind kind = Kind::Started;
  std::optional<std::uint64_t> content_length;  // Started
  std::uint64_t chunk_length = 0;               // Progress
};
nlohmann::json to_json(const DownloadEvent& event);

using DownloadEventSink = std::function<void(const DownloadEvent&)>;

class Updater {
 public:
  explicit Updater(UpdaterSettings settings);

  // False for a build without a public key: every operation then fails with
  // kUpdatesNotConfigured, before any request.
  bool configured() const { return !settings_.public_key.empty(); }

  // Ends transfers in progress and refuses new ones (the application is closing).
  // Callable from any thread.
  void cancel() { cancelled_.store(true); }

  // A strictly newer release, or nullopt (204, or not newer). Throws UpdaterError.
  std::optional<Update> check() const;

  // Downloads the update's archive, reporting progress. Throws UpdaterError.
  std::vector<std::uint8_t> download(const Update& update, const DownloadEventSink& events) const;

  // Verifies `bytes` against the update's signature and the built-in public
  // key, and that the signed trusted comment names the offered version and
  // this machine (trusted_comment.hpp), then installs them. Nothing is
  // touched unless all of that holds.
  void install(const Update& update, std::span<const std::uint8_t> bytes) const;

  void download_and_install(const Update& update, const DownloadEventSink& events) const;

  const UpdaterSettings& settings() const { return settings_; }

 private:
  UpdaterSettings settings_;
  std::atomic<bool> cancelled_{false};
};

}  // namespace orbisk::updater
