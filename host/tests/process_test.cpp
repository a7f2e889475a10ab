#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "services/process.hpp"

namespace orbisk {
namespace {

// restart() replaces the process with the same binary and arguments: run it
// in a child whose arguments make this test binary list its tests and exit.
TEST(ProcessRestart, ReExecutesTheSameBinaryWithItsArguments) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(pipe_fds[1], STDOUT_FILENO);
    close(pipe_fds[0]);
    HostLink link;
    ProcessService service(
        {"orbisk-restarted", "--gtest_list_tests", "--gtest_filter=ProcessRestart.*"}, link);
    service.restart();
    _exit(42);  // only reached when exec failed
  }
  close(pipe_fds[1]);
  std::string output;
  char buffer[1024];
  ssize_t n;
  while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) output.append(buffer, n);
  close(pipe_fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(output.find("ReExecutesTheSameBinaryWithItsArguments"), std::string::npos) << output;
}

}  // namespace
}  // namespace orbisk
