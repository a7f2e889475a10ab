// orbisk: the desktop host. Registers the native services, builds the
// application context on a helper thread and runs the window until it closes.
#include <spdlog/spdlog.h>

#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/context.hpp"
#include "bridge/init_script.hpp"
#include "bridge/page_link.hpp"
#include "bridge/router.hpp"
#include "scheme/local_files.hpp"
#include "services/core.hpp"
#include "services/logging.hpp"
#include "services/notifications.hpp"
#include "services/opener.hpp"
#include "services/process.hpp"
#include "services/recorder.hpp"
#include "updater_service.hpp"
#include "webview/shell.hpp"

namespace {

constexpr int kFailureStatus = 101;

struct Options {
  bool automation = false;
};

Options parse_options(const std::vector<std::string>& arguments) {
  Options options;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (arguments[i] == "--automation") options.automation = true;
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace orbisk;
  const std::vector<std::string> arguments(argv, argv + argc);
  const Options options = parse_options(arguments);
  if (!initialize_toolkit(argc, argv)) {
    std::cerr << "orbisk: running the application failed: cannot open a display\n";
    return kFailureStatus;
  }

  HostLink link;
  auto events = std::make_shared<EventHub>(
      [&link](std::uint32_t callback, Json payload) { link.send_to_page(callback, payload); });
  auto resources = std::make_shared<ResourceTable>();
  const Identity identity;
  const AppPaths paths = app_paths_for(identity);

  // Services, in start-up order.
  std::vector<std::unique_ptr<Service>> services;
  const BuildSettings build = compiled_build_settings();
  auto process = std::make_unique<ProcessService>(arguments, link);
  services.push_back(std::make_unique<UpdaterService>(
      UpdaterService::settings_for(update_endpoint_for(build.base_api_url), build.updater_pubkey,
                                   identity.version, process->executable()),
      resources, link));
  services.push_back(std::move(process));
  services.push_back(std::make_unique<RecorderService>(std::make_unique<Recorder>(
      paths.recordings_dir, [&identity] { return make_pulse_capture(identity.product_name); })));
  services.push_back(std::make_unique<OpenerService>(make_gio_launcher()));
  services.push_back(
      std::make_unique<NotificationService>(make_freedesktop_notifier(identity.product_name)));
  services.push_back(std::make_unique<LoggingService>());
  services.push_back(std::make_unique<CoreService>(identity, events, resources));

  std::unique_ptr<AppContext> context;
  try {
    context = build_context_on_helper_thread(interface_files(), build);
  } catch (const ThreadCreationError& error) {
    std::cerr << error.what() << "\n";
    return kFailureStatus;
  } catch (const std::exception& error) {
    std::cerr << "orbisk: creating the application context failed: " << error.what() << "\n";
    return kFailureStatus;
  }

  install_host_logger(LogSettings{context->paths.log_dir / (identity.product_name + ".log"),
                                  kLogRotateBytes, events});
  spdlog::info("{} {} starting", identity.product_name, identity.version);

  Router router(context->permissions);
  for (const auto& service : services) service->register_operations(router);

  const LocalFileScope recordings(context->paths.recordings_dir);
  ShellConfig config;
  config.identity = context->identity;
  config.window = context->window;
  config.web_data_dir = context->paths.web_data_dir;
  config.web_cache_dir = context->paths.cache_dir;
  config.automation = options.automation;
  config.init_script = std::string(kInitScript);
  config.app_scheme = [&context](std::string_view path) {
    auto served = context->files.serve(path, [](const std::string& line) { spdlog::debug(line); });
    if (!served) return SchemeResponse{404, "text/plain", "Not Found", {}};
    return SchemeResponse{200, std::move(served->mime), std::move(served->bytes), {}};
  };
  config.file_scheme = [&recordings](std::string_view path) {
    std::vector<std::pair<std::string, std::string>> headers{
        {"Access-Control-Allow-Origin", std::string(kAppOrigin)}};
    auto served = recordings.serve(path);
    if (!served) return SchemeResponse{404, "text/plain", "Not Found", std::move(headers)};
    return SchemeResponse{200, std::move(served->mime), std::move(served->bytes),
                          std::move(headers)};
  };
  config.invoke = [&router](std::string_view window, std::string_view payload, Reply reply) {
    router.invoke_json(window, payload, std::move(reply));
  };

  std::unique_ptr<Shell> shell;
  try {
    shell = create_shell(std::move(config));
  } catch (const std::exception& error) {
    std::cerr << "orbisk: running the application failed: " << error.what() << "\n";
    return kFailureStatus;
  }
  link.send_to_page = [&shell](std::uint32_t callback, Json payload) {
    shell->evaluate_script("window.__ORBISK_INTERNALS__&&window.__ORBISK_INTERNALS__.runCallback(" +
                           std::to_string(callback) + "," +
                           payload.dump(-1, ' ', false, Json::error_handler_t::replace) + ")");
  };
  link.quit = [&shell](int code) { shell->quit(code); };
  link.window_has_focus = [&shell] { return shell->window_has_focus(); };

  const int status = shell->run();
  spdlog::info("{} exiting with status {}", identity.product_name, status);
  // The page link and the shell go away together; later log lines go to the other sinks.
  link.send_to_page = [](std::uint32_t, Json) {};
  return status;
}
