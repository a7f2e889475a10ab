// Folders and files only their owner may read: the app's data, logs and
// recordings hold private conversations.
#pragma once

#include <cstdio>
#include <filesystem>

namespace orbisk {

inline constexpr auto kPrivateFolderMode = std::filesystem::perms::owner_all;  // 0700
inline constexpr auto kPrivateFileMode =
    std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;  // 0600

// Creates `folder` with its missing parents, each made 0700, and sets the
// folder itself to 0700 (an app folder made by an older version may be wider).
// Throws std::filesystem::filesystem_error.
void make_private_folder(const std::filesystem::path& folder);

// Creates or truncates `path` with mode 0600 (an existing file is narrowed to
// it) for writing, never through a symbolic link. nullptr with errno set when
// it cannot be opened.
std::FILE* open_private_file(const std::filesystem::path& path);

}  // namespace orbisk
