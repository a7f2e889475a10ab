// Process operations: restart (re-executes the binary) and exit.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "services/service.hpp"

namespace orbisk {

class ProcessService final : public Service {
 public:
  ProcessService(std::vector<std::string> argv, HostLink& host)
      : argv_(std::move(argv)), executable_(running_executable()), host_(host) {}
  std::string_view name() const override { return "process"; }
  void register_operations(Router& router) override;

  // Replaces this process with a fresh start of the executable file and the
  // same arguments. The file's path is resolved at start, so that a restart
  // after an update runs the new file, not the replaced one.
  // Returns only when that fails, with the reason.
  std::string restart() const;

  // The executable file this process was started from.
  const std::string& executable() const { return executable_; }

  // Runs right before the process is replaced (the one-instance name is let
  // go here, so the fresh start does not find its old self running).
  void before_restart(std::function<void()> hook) { before_restart_ = std::move(hook); }

 private:
  static std::string running_executable();

  std::vector<std::string> argv_;
  std::string executable_;
  HostLink& host_;
  std::function<void()> before_restart_;
};

}  // namespace orbisk
