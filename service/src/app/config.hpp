#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orbisk {

enum class BillingMode { open, required };

// Process options (design.md: --port, --ui-port, --data, --seed demo,
// --billing open|required, --dev) plus the web build folder.
struct Config {
  std::string bind_address = "127.0.0.1";
  std::uint16_t port = 8787;         // 0: any free port
  std::uint16_t ui_port = 8788;      // 0 turns the web port off
  bool ui_port_any = false;          // --ui-port auto: the web port on any free port
  std::filesystem::path ports_file;  // --ports-file: the bound ports are written here
  std::filesystem::path data_dir;
  std::filesystem::path ui_dir;  // empty: no web build served
  bool seed_demo = false;
  bool dev = false;
  BillingMode billing = BillingMode::open;
  std::vector<std::string> extra_origins;  // --cors-origin (repeatable)
  std::string demo_password = "orbisk-demo";
  std::int64_t token_ttl_seconds = 30LL * 24 * 3600;
  std::size_t body_limit = 10U * 1024 * 1024;
  std::size_t upload_limit = 50U * 1024 * 1024;  // file content of one upload (--upload-limit MB)
  std::size_t header_limit = 16U * 1024;
  std::size_t socket_frame_limit = 64U * 1024;
  // A socket without a presence heartbeat for this long counts as gone (its
  // client beats every 25 to 35 s, so this is two missed beats).
  std::int64_t presence_expiry_ms = 75'000;
  unsigned threads = 4;  // I/O threads and request handler threads (each)
  bool quiet = false;
  bool fast_password_hash = false;  // tests only: minimal Argon2id cost
};

// Parses argv; on error returns nothing and fills `error`. `--help` sets `help`.
std::optional<Config> parse_args(int argc, char** argv, std::string& error, bool& help);
std::string usage();

}  // namespace orbisk
