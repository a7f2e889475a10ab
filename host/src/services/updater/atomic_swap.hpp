// Swapping a staged copy into place with renames on the same file system.
#pragma once

#include <filesystem>

namespace orbisk::updater {

// Puts the file `staged` at `target`, replacing it in one step. Throws
// UpdaterError; on failure `target` is unchanged.
void replace_file(const std::filesystem::path& staged, const std::filesystem::path& target);

// Exchanges the folders `staged` and `target`: afterwards `target` holds the
// new folder, and the old one lies inside the staging folder that held
// `staged`. Uses an atomic exchange where the file system offers one, else two
// renames with a rollback. Throws UpdaterError; on failure `target` still
// holds the old folder.
void exchange_folders(const std::filesystem::path& staged, const std::filesystem::path& target);

}  // namespace orbisk::updater
