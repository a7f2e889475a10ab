// What an update archive's signed trusted comment must say: the version it
// is and the machine it is for, as whitespace-separated fields
//
//   version:0.1.87 target:linux-x86_64
//
// (other fields, such as minisign's own timestamp:, may stand beside them).
// The comment is covered by the signature, so an old signed archive cannot be
// offered as a newer version, nor one machine's archive to another.
#pragma once

#include <string>
#include <string_view>

namespace orbisk::updater {

// The comment to sign an archive with.
std::string trusted_comment_for(std::string_view version, std::string_view target);

// Throws UpdaterError unless `comment` names exactly `version` and `target`
// ("<os>-<arch>"), each once.
void check_trusted_comment(std::string_view comment, std::string_view version,
                           std::string_view target);

}  // namespace orbisk::updater
