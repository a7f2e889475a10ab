/*
 * Runs the update cycle. check asks the endpoint for a release newer than the running version,
 * download fetches its archive while reporting events, and install verifies signature and trusted
 * comment before unpacking. Every step first requires a configured public key, and each request
 * passes the address of cancelled_, so another thread can stop it. download_and_install chains
 * download and install.
 */
#include "updater.hpp"

#include <algorithm>

#include "endpoint.hpp"
#include "http_client.hpp"
#include "minisign.hpp"
#include "semver/semver.hpp"
#include "trusted_comment.hpp"
#include "updater_error.hpp"

namespace orbisk::updater {
namespace {

bool is_success(long status) { return status >= 200 && status < 300; }

void require_key(const UpdaterSettings& settings) {
  // Each public step calls this first, so an updater without a key refuses to check, download or
  // install.
  if (settings.public_key.empty()) throw UpdaterError(kUpdatesNotConfigured);
}

}  // namespace

nlohmann::json to_json(const DownloadEvent& event) {
  switch (event.kind) {
    case DownloadEvent::Kind::Started: {
      nlohmann::json data = nlohmann::json::object();
      // contentLength is left out when the server announced none, so Started may carry an empty
      // data object.
      if (event.content_length) data["contentLength"] = *event.content_length;
      return {{"event", "Started"}, {"data", data}};
    }
    case DownloadEvent::Kind::Progress:
      return {{"event", "Progress"}, {"data", {{"chunkLength", event.chunk_length}}}};
    case DownloadEvent::Kind::Finished:
      break;
  }
  // Finished carries no data; a value outside the three kinds also ends here.
  return {{"event", "Finished"}};
}

Updater::Updater(UpdaterSettings settings) : settings_(std::move(settings)) {}

std::optional<Update> Updater::check() const {
  require_key(settings_);
  auto current = SemVer::parse(settings_.current_version);
  if (!current) {
    throw UpdaterError("the running version is not a semantic version: " +
                       settings_.current_version);
  }
  std::string url = fill_endpoint(settings_.endpoint,
                                  {settings_.current_version, settings_.target, settings_.arch});
  if (!is_allowed_url(url, settings_.allow_loopback_http)) {
    throw UpdaterError("the update endpoint must use https: " + url);
  }

  std::string body;
  // The head handler refuses the body for a non-2xx status and for 204, so only a successful
  // answer with content is read into `body`; the status is answered either way.
  long status = http_get(
      {url, "application/json", "orbisk/" + settings_.current_version,
       settings_.allow_loopback_http, settings_.limits.max_check_bytes, "update check answer",
       settings_.limits.check_time, &cancelled_},
      {[](const ResponseHead& head) { return is_success(head.status) && head.status != 204; },
       [&body](std::span<const std::uint8_t> chunk) { body.append(chunk.begin(), chunk.end()); }});
  // 204 No Content means there is no update.
  if (status == 204) return std::nullopt;
  if (!is_success(status)) {
    throw UpdaterError("update endpoint did not respond with a successful status code");
  }

  Release release = parse_release(body, settings_.target + "-" + settings_.arch);
  // An offered version equal to or older than the running one is not an update.
  if (release.version <= *current) return std::nullopt;
  if (!is_allowed_url(release.url, settings_.allow_loopback_http)) {
    throw UpdaterError("the update's download URL must use https: " + release.url);
  }
  return Update{settings_.current_version, std::move(release)};
}

std::vector<std::uint8_t> Updater::download(const Update& update,
                                            const DownloadEventSink& events) const {
  require_key(settings_);
  const std::string& url = update.release.url;
  // The URL is checked again here, so download does not depend on the Update having come from
  // check.
  if (!is_allowed_url(url, settings_.allow_loopback_http)) {
    throw UpdaterError("the update's download URL must use https: " + url);
  }
  std::vector<std::uint8_t> bytes;
  long status = http_get({url, "application/octet-stream", "orbisk/" + settings_.current_version,
                          settings_.allow_loopback_http, settings_.limits.max_archive_bytes,
                          "update archive", settings_.limits.download_time, &cancelled_},
                         {[&](const ResponseHead& head) {
                            if (!is_success(head.status)) return false;
                            if (head.content_length) {
                              // The length is only a hint; the body grows as it arrives.
                              bytes.reserve(*head.content_length);  // at most the archive limit
                            }
                            // Started is sent once, from the head, before any Progress; a sink
                            // that throws ends the download with its exception.
                            events({DownloadEvent::Kind::Started, head.content_length, 0});
                            return true;
                          },
                          [&](std::span<const std::uint8_t> chunk) {
                            bytes.insert(bytes.end(), chunk.begin(), chunk.end());
                            events({DownloadEvent::Kind::Progress, std::nullopt, chunk.size()});
                          }});
  // A non-2xx head stops the transfer before the body, so this throws without any event having
  // been sent.
  if (!is_success(status)) {
    throw UpdaterError("Download request failed with status: " + std::to_string(status));
  }
  // Finished only follows a successful transfer.
  events({DownloadEvent::Kind::Finished, std::nullopt, 0});
  return bytes;
}

void Updater::install(const Update& update, std::span<const std::uint8_t> bytes) const {
  require_key(settings_);
  // The key is parsed on every install, so a malformed key setting surfaces here as UpdaterError.
  MinisignKey key = MinisignKey::parse(settings_.public_key);
  // The signature is verified first, so the trusted comment is known to be the signer's before it
  // is compared; install_archive is reached only after both checks pass.
  const std::string comment = key.verify(bytes, update.release.signature);
  // The target is built the same way as the platform key in check, e.g. "linux-x86_64".
  check_trusted_comment(comment, update.release.version_text,
                        settings_.target + "-" + settings_.arch);
  install_archive(bytes, settings_.install);
}

void Updater::download_and_install(const Update& update, const DownloadEventSink& events) const {
  std::vector<std::uint8_t> bytes = download(update, events);
  install(update, bytes);
}

}  // namespace orbisk::updater
