/*
 * Builds and checks the trusted comment an update archive is signed with. check_trusted_comment
 * splits the comment into fields and has single_field find exactly one version: and one target:
 * field. It then requires both values to equal the offered version and this machine's target
 * exactly.
 */
#include "trusted_comment.hpp"

#include <optional>
#include <vector>

#include "updater_error.hpp"

namespace orbisk::updater {
namespace {

constexpr std::string_view kVersionField = "version:";
constexpr std::string_view kTargetField = "target:";

std::vector<std::string_view> fields_of(std::string_view text) {
  std::vector<std::string_view> fields;
  constexpr std::string_view kSpace = " \t";
  // Only spaces and tabs separate fields, and a run of them counts as one: "  version:1.0
  // target:x " gives {"version:1.0", "target:x"}.
  std::size_t start = text.find_first_not_of(kSpace);
  while (start != std::string_view::npos) {
    const std::size_t end = text.find_first_of(kSpace, start);
    fields.push_back(text.substr(start, end - start));
    start = end == std::string_view::npos ? end : text.find_first_not_of(kSpace, end);
  }
  return fields;
}

// The value of the field named `prefix`; throws when it is missing or repeated.
std::string_view single_field(const std::vector<std::string_view>& fields, std::string_view prefix,
                              std::string_view comment) {
  std::optional<std::string_view> value;
  for (const auto field : fields) {
    // A prefix match, so the value is whatever follows the prefix and may be empty: "version:"
    // alone gives "".
    if (!field.starts_with(prefix)) continue;
    if (value) {
      // The message names the field without its colon, e.g. "version".
      throw UpdaterError("the update's signed trusted comment names more than one " +
                         std::string(prefix.substr(0, prefix.size() - 1)) + ": " +
                         std::string(comment));
    }
    value = field.substr(prefix.size());
  }
  if (!value) {
    throw UpdaterError("the update's signed trusted comment does not name its " +
                       std::string(prefix.substr(0, prefix.size() - 1)) + " (\"" +
                       std::string(comment) + "\"); sign it with -t \"" +
                       std::string(kVersionField) + "<version> " + std::string(kTargetField) +
                       "<os>-<arch>\"");
  }
  return *value;
}

}  // namespace

std::string trusted_comment_for(std::string_view version, std::string_view target) {
  return std::string(kVersionField) + std::string(version) + " " + std::string(kTargetField) +
         std::string(target);
}

void check_trusted_comment(std::string_view comment, std::string_view version,
                           std::string_view target) {
  const auto fields = fields_of(comment);
  // A missing or repeated version is reported before anything about the target.
  const auto signed_version = single_field(fields, kVersionField, comment);
  const auto signed_target = single_field(fields, kTargetField, comment);
  // Exact text comparison: "v1.2.0" does not match "1.2.0", nor does "1.2" match "1.2.0".
  if (signed_version != version) {
    throw UpdaterError("the update's signed trusted comment names version " +
                       std::string(signed_version) + ", not the offered " + std::string(version) +
                       ": the archive was refused");
  }
  if (signed_target != target) {
    throw UpdaterError("the update's signed trusted comment names the target " +
                       std::string(signed_target) + ", not " + std::string(target) +
                       ": the archive was refused");
  }
}

}  // namespace orbisk::updater
