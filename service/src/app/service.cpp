#include "app/service.hpp"

#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>

#include "api/routes.hpp"
#include "app/log.hpp"
#include "http/server.hpp"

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
  std::optional<http::Server> server;
  bool stopped = false;

  static const std::filesystem::path& prepared(const Config& c) {
    std::filesystem::create_directories(c.data_dir);
    ::chmod(c.data_dir.c_str(), 0700);
    return c.data_dir;
  }

  explicit Impl(Config c)
      : config(std::move(c)),
        db(prepared(config) / "orbisk.db"),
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
  impl_->server.emplace(impl_->state, impl_->router, std::move(ui));
  impl_->server->start();
  if (!config.ports_file.empty()) write_ports_file(config.ports_file, port(), ui_port());
}

void Service::stop() {
  if (!impl_ || impl_->stopped) return;
  impl_->stopped = true;
  if (impl_->server) impl_->server->stop();
  impl_->db.checkpoint();
}

std::uint16_t Service::port() const { return impl_->server ? impl_->server->port() : 0; }
std::uint16_t Service::ui_port() const { return impl_->server ? impl_->server->ui_port() : 0; }
SharedState& Service::state() { return impl_->state; }
const Config& Service::config() const { return impl_->config; }

}  // namespace orbisk
