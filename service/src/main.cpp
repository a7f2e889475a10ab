// orbisk-service: the local stand-in for the hosted Orbisk service.
#include <csignal>
#include <cstdio>
#include <iostream>

#include "app/log.hpp"
#include "app/service.hpp"

int main(int argc, char** argv) {
  std::string error;
  bool help = false;
  auto config = orbisk::parse_args(argc, argv, error, help);
  if (!config) {
    if (help) {
      std::cout << orbisk::usage();
      return 0;
    }
    std::cerr << "orbisk-service: " << error << "\n" << orbisk::usage();
    return 2;
  }
  // Block the stop signals in every thread; the main thread waits for them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  try {
    orbisk::Service service(*config);
    service.start();
    const auto& c = service.config();
    const std::string base = "http://" + c.bind_address + ":" + std::to_string(service.port());
    orbisk::log::line("service", "listening on " + base + " (chat API " + base +
                                     "/chat, socket ws://" + c.bind_address + ":" +
                                     std::to_string(service.port()) + "/chat/ws)");
    if (service.ui_port() != 0) {
      orbisk::log::line("service", "web build on http://" + c.bind_address + ":" +
                                       std::to_string(service.ui_port()));
    }
    orbisk::log::line("service",
                      "data folder " + c.data_dir.string() + (c.dev ? "; development mode" : "") +
                          (c.billing == orbisk::BillingMode::required ? "; billing required" : ""));
    if (c.seed_demo) {
      // The demo password is a setting (ORBISK_DEMO_PASSWORD), not a user secret.
      orbisk::log::line("service",
                        "demo accounts: demo@orbisk.dev and sam@orbisk.dev, password \"" +
                            c.demo_password + "\"");
    }
    int sig = 0;
    sigwait(&signals, &sig);
    orbisk::log::line("service",
                      std::string("stopping on ") + (sig == SIGINT ? "SIGINT" : "SIGTERM"));
    service.stop();
    orbisk::log::line("service", "stopped cleanly");
  } catch (const std::exception& e) {
    std::cerr << "orbisk-service: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
