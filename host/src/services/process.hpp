// Process operations: restart (re-executes the binary) and exit.
#pragma once

#include <string>
#include <vector>

#include "services/service.hpp"

namespace orbisk {

class ProcessService final : public Service {
 public:
  ProcessService(std::vector<std::string> argv, HostLink& host)
      : argv_(std::move(argv)), host_(host) {}
  std::string_view name() const override { return "process"; }
  void register_operations(Router& router) override;

  // Replaces this process with a fresh start of the same binary and arguments.
  // Returns only when that fails, with the reason.
  std::string restart() const;

 private:
  std::vector<std::string> argv_;
  HostLink& host_;
};

}  // namespace orbisk
