// Installing a verified update archive over the installed application.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

namespace orbisk::updater {

struct InstallTarget {
  // The installed application: its executable file, or its folder (bundle).
  std::filesystem::path path;
  // For a folder: where the executable sits inside it; checked in the new copy.
  std::optional<std::filesystem::path> executable_in_bundle;
};

// Unpacks `archive` (a tar archive, optionally compressed, holding exactly one
// top-level entry of the same kind as the target) next to the target, checks
// it, and swaps it in with a single rename. On any failure the installed
// application is left exactly as it was. Throws UpdaterError.
//
// The archive must already have passed signature verification.
void install_archive(std::span<const std::uint8_t> archive, const InstallTarget& target);

}  // namespace orbisk::updater
