// The one error type of the updater. Its message is the stable text the
// interface shows, so every failure path builds it with a fixed wording.
#pragma once

#include <stdexcept>
#include <string>

namespace orbisk::updater {

class UpdaterError : public std::runtime_error {
 public:
  explicit UpdaterError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace orbisk::updater
