// The update endpoint: filling the URL template and the transport rule for
// every URL the updater fetches.
#pragma once

#include <string>
#include <string_view>

namespace orbisk::updater {

struct Placeholders {
  std::string current_version;
  std::string target;  // operating system name: "linux", "darwin"
  std::string arch;    // processor name: "x86_64", "aarch64"
};

// Replaces {{current_version}}, {{target}} and {{arch}}, both as written and in
// their percent-encoded form (%7B%7B...%7D%7D, either hex case). The values are
// percent-encoded so that they stay single query values.
std::string fill_endpoint(std::string_view url_template, const Placeholders& values);

// True when `url` may be fetched: https always; plain http only when
// `allow_loopback_http` is set and the host is a loopback address.
bool is_allowed_url(const std::string& url, bool allow_loopback_http);

}  // namespace orbisk::updater
