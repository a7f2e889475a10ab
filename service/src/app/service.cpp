#include "app/service.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>

#include "api/routes.hpp"
#include "app/log.hpp"
#include "domain/calls.hpp"
#include "http/server.hpp"
#include "store/checkpointer.hpp"

namespace orbisk {

namespace {
// Written beside and renamed into place, so a reader never sees half a file.
void write_ports_file(const std::filesystem::path& file, std::uint16_t port,
                      std::uint16_t ui_port) {
  auto partial = file;
  partial += ".partial";
  {
    std::ofstream out(partial, std::ios::trunc);
    out << "{\"port\":" << port << ",\"uiPort\":" << ui_port << "}\n";
    if (!out.flush()) throw std::runtime_error("cannot write the ports file " + partial.string());
  }
  std::filesystem::rename(partial, file);
}
}  // namespace

struct Service::Impl {
  Config config;
  store::Database db;
  socket::Hub hub;
  SharedState state;
  http::Router router;
  // Copies the log back into the database off the request path, from start to stop.
  std::optional<store::Checkpointer> checkpointer;
  std::optional<http::Server> server;
  bool stopped = false;

  // Folders the service creates are private (0700); an existing folder keeps
  // its mode (`--data ~` must not change the home folder). The database file
  // is created 0600 before SQLite opens it; SQLite gives its -wal and -shm
  // files the same mode.
  static std::filesystem::path prepared(const Config& c) {
    std::filesystem::path built;
    for (const auto& part : std::filesystem::absolute(c.data_dir)) {
      built /= part;
      if (std::filesystem::exists(built)) continue;
      if (::mkdir(built.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::runtime_error("cannot create the data folder " + built.string());
    }
    const auto db_file = c.data_dir / "orbisk.db";
    if (const int fd = ::open(db_file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        fd >= 0) {
      ::close(fd);
    }
    return db_file;
  }

  explicit Impl(Config c)
      : config(std::move(c)),
        db(prepared(config)),
        state{config, db, hub, auth::load_or_create_secret(config.data_dir)} {}
};

Service::Service(Config config) {
  log::set_quiet(config.quiet);
  auth::set_fast_hashing(config.fast_password_hash);
  auth::init_crypto();
  impl_ = std::make_unique<Impl>(std::move(config));
  store::migrate(impl_->db);
  if (impl_->config.seed_demo) seed_demo(impl_->state);
  api::register_all(impl_->router, impl_->state);
}

Service::~Service() { stop(); }

void Service::start() {
  const auto& config = impl_->config;
  const bool web_port = config.ui_port != 0 || config.ui_port_any;
  std::optional<http::StaticFiles> ui;
  if (!config.ui_dir.empty() && web_port) {
    if (std::filesystem::is_regular_file(config.ui_dir / "index.html")) {
      ui.emplace(config.ui_dir);
    } else {
      log::line("web", "no index.html in " + config.ui_dir.string() + "; the web port answers 404");
    }
  }
  impl_->checkpointer.emplace(impl_->db);
  impl_->server.emplace(impl_->state, impl_->router, std::move(ui));
  impl_->server->start();
  if (!config.ports_file.empty()) write_ports_file(config.ports_file, port(), ui_port());
}

void Service::stop() {
  if (!impl_ || impl_->stopped) return;
  impl_->stopped = true;
  // Calls first: a start or join still waiting for the meeting service answers
  // through the server, which must still be there.
  if (impl_->state.calls) impl_->state.calls->stop();
  if (impl_->server) impl_->server->stop();
  if (impl_->checkpointer) impl_->checkpointer->stop();
  impl_->db.checkpoint();
}

std::uint16_t Service::port() const { return impl_->server ? impl_->server->port() : 0; }
std::uint16_t Service::ui_port() const { return impl_->server ? impl_->server->ui_port() : 0; }
SharedState& Service::state() { return impl_->state; }
const Config& Service::config() const { return impl_->config; }

}  // namespace orbisk
