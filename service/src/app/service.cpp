#include "app/service.hpp"

#include <sys/stat.h>
#include <filesystem>
#include <optional>

#include "api/common.hpp"
#include "app/log.hpp"
#include "http/server.hpp"

namespace orbisk {

struct Service::Impl {
  Config config;
  store::Database db;
  socket::Hub hub;
  Services services;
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
        services{config, db, hub, auth::load_or_create_secret(config.data_dir)} {}
};

Service::Service(Config config) {
  log::set_quiet(config.quiet);
  auth::set_fast_hashing(config.fast_password_hash);
  auth::init_crypto();
  impl_ = std::make_unique<Impl>(std::move(config));
  store::migrate(impl_->db);
  if (impl_->config.seed_demo) seed_demo(impl_->services);
  api::register_all(impl_->router, impl_->services);
}

Service::~Service() { stop(); }

void Service::start() {
  std::optional<http::StaticFiles> ui;
  if (!impl_->config.ui_dir.empty() && impl_->config.ui_port != 0) {
    if (std::filesystem::is_regular_file(impl_->config.ui_dir / "index.html")) {
      ui.emplace(impl_->config.ui_dir);
    } else {
      log::line("web",
                "no index.html in " + impl_->config.ui_dir.string() + "; the web port answers 404");
    }
  }
  impl_->server.emplace(impl_->services, impl_->router, http::CorsPolicy(impl_->config),
                        std::move(ui));
  impl_->server->start();
}

void Service::stop() {
  if (!impl_ || impl_->stopped) return;
  impl_->stopped = true;
  if (impl_->server) impl_->server->stop();
  impl_->db.checkpoint();
}

std::uint16_t Service::port() const { return impl_->server ? impl_->server->port() : 0; }
std::uint16_t Service::ui_port() const { return impl_->server ? impl_->server->ui_port() : 0; }
Services& Service::services() { return impl_->services; }
const Config& Service::config() const { return impl_->config; }

}  // namespace orbisk
