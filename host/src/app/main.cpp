// orbisk: the desktop host. Registers the native services, builds the
// application context on a helper thread and runs the window until it closes.
#include <glib-unix.h>
#include <glib.h>
#include <spdlog/spdlog.h>

#include <csignal>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/context.hpp"
#include "app/deep_link.hpp"
#include "app/icons.hpp"
#include "app/link_inbox.hpp"
#include "bridge/events.hpp"
#include "bridge/init_script.hpp"
#include "bridge/page_key.hpp"
#include "bridge/resources.hpp"
#include "bridge/router.hpp"
#include "scheme/local_files.hpp"
#include "services/core.hpp"
#include "services/logging.hpp"
#include "services/notifications.hpp"
#include "services/opener.hpp"
#include "services/process.hpp"
#include "services/recorder.hpp"
#include "services/shell_queries.hpp"
#include "updater_service.hpp"
#include "util/private_files.hpp"
#include "webview/acceleration.hpp"
#include "webview/gl_renderer.hpp"
#include "webview/instance.hpp"
#include "webview/shell.hpp"

namespace {

constexpr int kFailureStatus = 101;

struct Options {
  bool automation = false;
  // For benchmarks only: the window shows a trivial page instead of the
  // interface, everything else starting as usual, so that the engine's own
  // start to a first paint can be measured beside the interface's.
  bool benchmark_blank_page = false;
  std::vector<std::string> links;  // orbisk: links to open (the desktop passes them as %u)
};

// The trivial page of --benchmark-blank-page: one line of text to paint.
constexpr std::string_view kBlankPage =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Orbisk</title></head>"
    "<body><p>Orbisk</p></body></html>";

Options parse_options(const std::vector<std::string>& arguments) {
  Options options;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (arguments[i] == "--automation") {
      options.automation = true;
    } else if (arguments[i] == "--benchmark-blank-page") {
      options.benchmark_blank_page = true;
    } else if (orbisk::looks_like_deep_link(arguments[i])) {
      options.links.push_back(arguments[i]);
    }
  }
  return options;
}

// The folders whose items the page may show in the file browser.
std::vector<std::filesystem::path> revealable_folders(const orbisk::AppPaths& paths) {
  std::vector<std::filesystem::path> folders{paths.recordings_dir, paths.log_dir};
  if (const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) {
    folders.emplace_back(downloads);
  }
  return folders;
}

// The app's own folders, readable by the user alone.
void make_app_folders_private(const orbisk::AppPaths& paths) {
  for (const auto& folder :
       {paths.data_dir, paths.log_dir, paths.recordings_dir, paths.cache_dir}) {
    try {
      orbisk::make_private_folder(folder);
    } catch (const std::exception& error) {
      std::cerr << "orbisk: cannot make the folder " << folder << " private: " << error.what()
                << "\n";
    }
  }
}

// The hardware-acceleration policy, when it can be told before the toolkit
// starts (see webview/acceleration.hpp). Runs before any thread exists: it may
// set the environment that WebKit's processes inherit.
std::optional<orbisk::Acceleration> acceleration_before_toolkit() {
  using namespace orbisk;
  const char* value = g_getenv("ORBISK_HARDWARE_ACCELERATION");
  const auto setting = parse_acceleration_setting(value != nullptr ? value : "");
  if (value != nullptr && *value != '\0' && !setting && std::string_view(value) != "auto") {
    spdlog::warn(
        "ORBISK_HARDWARE_ACCELERATION=\"{}\" is not one of never, always or auto; "
        "deciding from the GPU",
        value);
  }
  const bool render_node = has_gpu_render_node();
  const auto choice = choose_acceleration_without_probe(setting, render_node);
  // A value the user set stays.
  if (choice && paints_on_cpu(*choice, render_node)) {
    g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
  }
  return choice;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace orbisk;
  const std::vector<std::string> arguments(argv, argv + argc);
  const Options options = parse_options(arguments);
  const auto acceleration = acceleration_before_toolkit();
  const Identity identity;
  // The desktop matches the window to its entry by this name.
  g_set_prgname(identity.identifier.c_str());
  // One window per user: a later launch hands its links to the running one
  // (before the toolkit starts, so that this works from a terminal too).
  const auto instance = claim_instance(identity.identifier);
  if (instance->is_remote()) {
    instance->hand_over(options.links);
    std::cout << "orbisk: " << identity.product_name
              << " is already running; its window was asked to come forward\n";
    return 0;
  }
  if (!initialize_toolkit(argc, argv)) {
    std::cerr << "orbisk: running the application failed: cannot open a display\n";
    return kFailureStatus;
  }

  HostLink link;
  auto events = std::make_shared<EventHub>([&link](std::uint32_t callback, Json payload) {
    link.send_to_page(callback, std::move(payload));
  });
  auto resources = std::make_shared<ResourceTable>();
  const AppPaths paths = app_paths_for(identity);

  // Services, in start-up order.
  std::vector<std::unique_ptr<Service>> services;
  const BuildSettings build = compiled_build_settings();
  // A restart starts afresh: the links of this launch were opened already.
  std::vector<std::string> restart_arguments;
  for (const auto& argument : arguments) {
    if (!looks_like_deep_link(argument)) restart_arguments.push_back(argument);
  }
  auto process = std::make_unique<ProcessService>(restart_arguments, link);
  process->before_restart([&instance] { instance->release(); });
  const std::filesystem::path executable = process->executable();
  services.push_back(std::make_unique<UpdaterService>(
      UpdaterService::settings_for(update_endpoint_for(build.base_api_url), build.updater_pubkey,
                                   identity.version, process->executable()),
      resources, link));
  services.push_back(std::move(process));
  services.push_back(std::make_unique<RecorderService>(std::make_unique<Recorder>(
      paths.recordings_dir, [&identity] { return make_pulse_capture(identity.product_name); })));
  services.push_back(
      std::make_unique<OpenerService>(make_gio_launcher(), revealable_folders(paths)));
  services.push_back(
      std::make_unique<NotificationService>(make_freedesktop_notifier(identity.product_name)));
  services.push_back(std::make_unique<LoggingService>());
  services.push_back(std::make_unique<CoreService>(identity, events, resources));
  std::unique_ptr<Shell> shell;
  services.push_back(std::make_unique<ShellQueryService>(
      ShellQueryService::Settings{paths, shell_version(), executable},
      [&shell](std::function<void(std::optional<WindowSnapshot>)> use) {
        if (shell) {
          shell->inspect(std::move(use));
        } else {
          use(std::nullopt);
        }
      }));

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

  make_app_folders_private(context->paths);
  install_host_logger(LogSettings{context->paths.log_dir / (identity.product_name + ".log"),
                                  kLogRotateBytes, events});
  spdlog::info("{} {} starting", identity.product_name, identity.version);

  Router router(context->permissions);
  for (const auto& service : services) service->register_operations(router);
  // A notification arrived while the window was in the background.
  router.add("window/request-attention", [&shell](const Json&, Reply reply) {
    if (shell) shell->request_attention();
    reply.resolve();
  });
  const PageKey page_key = PageKey::generate();
  router.require_page_key(page_key);

  const LocalFileScope recordings(context->paths.recordings_dir);
  ShellConfig config;
  config.identity = context->identity;
  config.window = context->window;
  config.web_data_dir = context->paths.web_data_dir;
  config.web_cache_dir = context->paths.cache_dir;
  config.automation = options.automation;
  config.window_state_file = context->paths.window_state_file;
  config.acceleration = acceleration;
  config.icons = window_icon_pngs();
  config.init_script = script_with_page_key(kInitScript, page_key);
  config.app_scheme = [&context, blank = options.benchmark_blank_page](std::string_view path) {
    if (blank) {
      if (path != "/") return SchemeResponse{404, "text/plain", "Not Found", {}};
      return SchemeResponse{200, "text/html", std::string(kBlankPage), {}};
    }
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
  // Through the bridge's own checks, as if the page had asked.
  config.open_external = [&router, label = context->window.label](const std::string& url) {
    router.invoke(label, Json{{"cmd", "opener/open-url"}, {"args", {{"url", url}}}},
                  Reply([url](Outcome outcome) {
                    if (!outcome.ok) spdlog::warn("could not open {}: {}", url, outcome.error);
                  }));
  };

  try {
    shell = create_shell(std::move(config));
  } catch (const std::exception& error) {
    std::cerr << "orbisk: running the application failed: " << error.what() << "\n";
    return kFailureStatus;
  }
  link.connect(
      [&shell](std::uint32_t callback, Json payload) {
        shell->evaluate_script(
            "window.__ORBISK_INTERNALS__&&window.__ORBISK_INTERNALS__.runCallback(" +
            std::to_string(callback) + "," +
            payload.dump(-1, ' ', false, Json::error_handler_t::replace) + ")");
      },
      [&shell](int code) { shell->quit(code); });

  // Ended by the session (log-out, shutdown) or from a terminal: close in
  // order, so the window's place is saved and services stop cleanly.
  for (const int signal_number : {SIGTERM, SIGINT}) {
    g_unix_signal_add(
        signal_number,
        [](gpointer data) {
          spdlog::info("asked to quit by a signal");
          static_cast<Shell*>(data)->quit(0);
          return G_SOURCE_REMOVE;
        },
        shell.get());
  }

  LinkInbox inbox(events);
  for (const auto& text : options.links) inbox.receive(text);
  instance->on_launch([&shell, &inbox](Launch launch) {
    spdlog::info("a later launch asked for the window{}",
                 launch.links.empty() ? "" : ", with links");
    if (shell) shell->present(std::move(launch.startup_id));
    for (const auto& text : launch.links) inbox.receive(text);
  });

  const int status = shell->run();
  instance->on_launch(nullptr);
  spdlog::info("{} exiting with status {}", identity.product_name, status);
  // The window is gone: nothing reaches the shell any more (this waits for
  // frames being sent), downloads and captures end now, and their threads
  // are joined before the shell is torn down.
  link.disconnect();
  for (const auto& service : services) service->stop();
  services.clear();
  return status;
}
