/*
 * restart re-executes the binary resolved at construction with the stored arguments. exit resolves
 * the reply first and then asks the host to quit with the given code, 0 when none or null is
 * passed.
 */
#include "services/process.hpp"

#include <spdlog/spdlog.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace orbisk {

std::string ProcessService::running_executable() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  // When the link cannot be read, the link path itself is kept, and execv follows it at restart.
  return error ? std::string("/proc/self/exe") : path.string();
}

std::string ProcessService::restart() const {
  std::vector<char*> arguments;
  for (const auto& argument : argv_) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);
  // Flushing first keeps buffered log lines that would otherwise vanish when execv replaces the
  // process image.
  spdlog::default_logger()->flush();
  if (before_restart_) before_restart_();
  ::execv(executable_.c_str(), arguments.data());
  return std::strerror(errno);
}

void ProcessService::register_operations(Router& router) {
  router.add("process/restart", [this](const Json&, Reply reply) {
    spdlog::info("restarting the application");
    // restart returns only when execv failed, so reaching reject means the restart did not happen.
    reply.reject("could not restart the application: " + restart());
  });
  router.add("process/exit", [this](const Json& args, Reply reply) {
    int code = 0;
    if (const auto found = args.find("code"); found != args.end() && !found->is_null()) {
      if (!found->is_number_integer())
        throw ServiceError("process/exit: \"code\" must be an integer");
      code = found->get<int>();
    }
    reply.resolve();
    host_.quit(code);
  });
}

}  // namespace orbisk
