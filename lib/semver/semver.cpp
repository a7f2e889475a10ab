/*
 * Parses semantic-version text by first removing the build part after the first '+', then the
 * pre-release part after the first '-' in what is left, and finally requiring exactly three
 * numeric core parts. Ordering compares major, minor and patch as numbers, then the pre-release
 * identifiers one by one. Build metadata is stored but never compared, so versions that differ
 * only in build are equal. The anonymous helpers supply the character checks, the 64-bit number
 * parse and the splitting that both steps share.
 */
#include "semver/semver.hpp"

#include <algorithm>
#include <charconv>

namespace orbisk {
namespace {

bool is_digits(std::string_view s) {
  // Accepts only ASCII digits, and a non-empty run of them.
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view s) {
  // Identifiers are non-empty runs of ASCII letters, digits and '-'.
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// A numeric part: digits, no leading zero (except "0" itself), fits in 64 bits.
std::optional<std::uint64_t> parse_number(std::string_view s) {
  if (!is_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  // from_chars fails with out-of-range for values above 64 bits, so "99999999999999999999" is
  // rejected.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// Keeps empty parts: "1..2" gives "1", "", "2", and "" gives a single empty part, which the
// callers' digit and identifier checks then reject. When no separator is left, substr clamps npos
// - start to the remaining text.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t pos = s.find(sep, start);
    parts.push_back(s.substr(start, pos - start));
    if (pos == std::string_view::npos) break;
    start = pos + 1;
  }
  return parts;
}

}  // namespace

std::optional<SemVer> SemVer::parse(std::string_view text) {
  SemVer v;
  // Build is stripped before pre-release, so a '-' inside the build part stays in build. "1.2.3+"
  // leaves one empty identifier and fails.
  if (auto plus = text.find('+'); plus != std::string_view::npos) {
    std::string_view build = text.substr(plus + 1);
    for (std::string_view id : split(build, '.')) {
      if (!is_identifier(id)) return std::nullopt;
    }
    v.build = std::string(build);
    text = text.substr(0, plus);
  }
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    for (std::string_view id : split(text.substr(dash + 1), '.')) {
      if (!is_identifier(id)) return std::nullopt;
      // Numeric pre-release identifiers may not have a leading zero ("01"), but alphanumeric ones
      // such as "0a" may.
      if (is_digits(id) && id.size() > 1 && id[0] == '0') return std::nullopt;
      v.prerelease.emplace_back(id);
    }
    text = text.substr(0, dash);
  }
  auto core = split(text, '.');
  // A missing or extra dot gives two or four parts, and both are rejected.
  if (core.size() != 3) return std::nullopt;
  auto major = parse_number(core[0]);
  auto minor = parse_number(core[1]);
  auto patch = parse_number(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

std::strong_ordering SemVer::operator<=>(const SemVer& other) const {
  if (auto c = major <=> other.major; c != 0) return c;
  if (auto c = minor <=> other.minor; c != 0) return c;
  if (auto c = patch <=> other.patch; c != 0) return c;
  // A release outranks any of its pre-releases.
  if (prerelease.empty() || other.prerelease.empty()) {
    // true <=> false is greater, so a release ranks above any pre-release of the same core, and
    // two releases compare equal here.
    return prerelease.empty() <=> other.prerelease.empty();
  }
  std::size_t n = std::min(prerelease.size(), other.prerelease.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::string& a = prerelease[i];
    const std::string& b = other.prerelease[i];
    bool a_num = is_digits(a);
    bool b_num = is_digits(b);
    if (a_num && b_num) {
      // Numeric identifiers compare by value; without leading zeros the longer one is larger.
      if (auto c = a.size() <=> b.size(); c != 0) return c;
      if (auto c = a.compare(b) <=> 0; c != 0) return c;
    } else if (a_num != b_num) {
      // A numeric identifier always ranks below an alphanumeric one, so "alpha.1" sorts below
      // "alpha.beta".
      return a_num ? std::strong_ordering::less : std::strong_ordering::greater;
    } else if (auto c = a.compare(b) <=> 0; c != 0) {
      return c;
    }
  }
  // When every shared identifier is equal, the longer list ranks higher, so "alpha" sorts below
  // "alpha.1".
  return prerelease.size() <=> other.prerelease.size();
}

}  // namespace orbisk
