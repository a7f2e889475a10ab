// The update service's release record and how the updater reads it.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "semver/semver.hpp"

namespace orbisk::updater {

struct Release {
  SemVer version;
  std::string version_text;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::string url;        // where the update archive is downloaded from
  std::string signature;  // base64 of the archive's minisign signature file
  nlohmann::json raw;     // the whole answer, handed to the interface unchanged
};

// Reads a release record. `platform_key` is "<os>-<arch>", e.g. "linux-x86_64";
// a `platforms` record takes precedence over a top-level `url`/`signature`.
// Throws UpdaterError naming what is missing or unreadable.
Release parse_release(std::string_view body, std::string_view platform_key);

}  // namespace orbisk::updater
