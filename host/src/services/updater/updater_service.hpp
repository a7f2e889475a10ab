// The updater as a service of the host: `updater/check`,
// `updater/download-and-install`, `updater/download` and `updater/install`.
// Handlers only unpack arguments; the work runs on the service's own thread
// and every failure rejects with the updater's message.
#pragma once

#include <memory>

#include "bridge/resources.hpp"
#include "services/service.hpp"
#include "updater.hpp"
#include "util/work_queue.hpp"

namespace orbisk {

class UpdaterService final : public Service {
 public:
  UpdaterService(updater::UpdaterSettings settings, std::shared_ptr<ResourceTable> resources,
                 HostLink& host);
  std::string_view name() const override { return "updater"; }
  void register_operations(Router& router) override;
  // Cancels a download in progress; later operations fail at once.
  void stop() override { updater_.cancel(); }

  // The updater settings of this build: the endpoint template and public key
  // fixed at build time, the running version, and the running executable as
  // the installation to replace.
  static updater::UpdaterSettings settings_for(std::string endpoint, std::string public_key,
                                               std::string version,
                                               std::filesystem::path executable);

 private:
  updater::Updater updater_;
  std::shared_ptr<ResourceTable> resources_;
  HostLink& host_;
  WorkQueue worker_;  // downloads and installs block; keep them off the main loop
};

}  // namespace orbisk
