#pragma once
// The whole service in one object: data folder, database and migrations,
// token secret, demo seed, routes, listeners. main() and the tests use it.
#include <cstdint>
#include <memory>

#include "app/config.hpp"
#include "app/shared_state.hpp"

namespace orbisk {

class Service {
 public:
  explicit Service(Config config);
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  void start();
  // Stops the listeners, closes the sockets, lets running requests finish and
  // checkpoints the write-ahead log. Idempotent.
  void stop();
  std::uint16_t port() const;
  std::uint16_t ui_port() const;
  SharedState& state();
  const Config& config() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Creates the demo data of `--seed demo` unless it exists (idempotent).
void seed_demo(SharedState& s);

}  // namespace orbisk
