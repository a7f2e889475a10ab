/*
 * Turns the update service's JSON answer into a Release, throwing UpdaterError for anything
 * missing or of the wrong type. required_text and optional_text treat a null field as absent. The
 * download URL and signature come from the platform's entry when a `platforms` object is present,
 * and otherwise from the top level.
 */
#include "release.hpp"

#include "updater_error.hpp"

namespace orbisk::updater {
namespace {

// A required text field of `record`; `where` names the record in messages.
std::string required_text(const nlohmann::json& record, const char* field,
                          const std::string& where) {
  auto it = record.find(field);
  // `where` is appended to the message as given, e.g. " for linux-x86_64", and is empty for
  // top-level fields.
  if (it == record.end() || it->is_null()) {
    throw UpdaterError("update response is missing `" + std::string(field) + "`" + where);
  }
  if (!it->is_string()) {
    throw UpdaterError("failed to deserialize update response: `" + std::string(field) +
                       "` is not a string");
  }
  return it->get<std::string>();
}

std::optional<std::string> optional_text(const nlohmann::json& record, const char* field) {
  auto it = record.find(field);
  if (it == record.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) {
    throw UpdaterError("failed to deserialize update response: `" + std::string(field) +
                       "` is not a string");
  }
  return it->get<std::string>();
}

}  // namespace

Release parse_release(std::string_view body, std::string_view platform_key) {
  // With exceptions turned off, malformed JSON gives a discarded value instead of throwing.
  nlohmann::json raw = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (raw.is_discarded()) throw UpdaterError("failed to deserialize update response: not JSON");
  if (!raw.is_object()) {
    throw UpdaterError("failed to deserialize update response: not a JSON object");
  }

  Release release;
  release.version_text = required_text(raw, "version", "");
  // The text is kept beside the parsed version because the trusted comment check compares the text
  // exactly.
  auto version = SemVer::parse(release.version_text);
  if (!version) {
    throw UpdaterError("update response has an invalid version: " + release.version_text);
  }
  release.version = *version;
  release.notes = optional_text(raw, "notes");
  release.pub_date = optional_text(raw, "pub_date");

  auto platforms = raw.find("platforms");
  // A null `platforms` is treated like an absent one, falling back to the top-level fields.
  if (platforms != raw.end() && !platforms->is_null()) {
    if (!platforms->is_object()) {
      throw UpdaterError("failed to deserialize update response: `platforms` is not an object");
    }
    auto entry = platforms->find(std::string(platform_key));
    // An entry that is present but not an object is reported as no entry.
    if (entry == platforms->end() || !entry->is_object()) {
      throw UpdaterError("update response has no `platforms` entry for " +
                         std::string(platform_key));
    }
    std::string where = " for " + std::string(platform_key);
    release.url = required_text(*entry, "url", where);
    release.signature = required_text(*entry, "signature", where);
  } else {
    release.url = required_text(raw, "url", "");
    release.signature = required_text(raw, "signature", "");
  }
  // Moved last, after every field has been read from it.
  release.raw = std::move(raw);
  return release;
}

}  // namespace orbisk::updater
