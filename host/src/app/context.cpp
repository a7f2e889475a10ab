/*
 * Derives the per-user folders and the window's start and update addresses, and builds the
 * AppContext only after checking that the embedded file table has /index.html, that the API base
 * URL parses with an http or https scheme, and that the updater key is empty or 152 characters
 * long. build_context_on_helper_thread runs that build on a pthread with an 8 MiB stack. It blocks
 * on join and passes back the result, or the captured exception, through a BuildJob on its own
 * stack.
 */
#include "app/context.hpp"

#include <glib.h>
#include <pthread.h>

#include <exception>

#include "util/glib_ptr.hpp"

namespace orbisk {

AppPaths app_paths_for(const Identity& identity) {
  AppPaths paths;
  paths.data_dir = std::filesystem::path(g_get_user_data_dir()) / identity.identifier;
  paths.cache_dir = std::filesystem::path(g_get_user_cache_dir()) / identity.identifier;
  paths.config_dir = std::filesystem::path(g_get_user_config_dir()) / identity.identifier;
  paths.log_dir = paths.data_dir / "logs";
  paths.recordings_dir = paths.data_dir / "recordings";
  paths.web_data_dir = paths.data_dir / "webview";
  paths.window_state_file = paths.config_dir / "window-state.json";
  return paths;
}

std::string start_url_for(const WindowSettings& window) {
  std::string path = window.url;
  while (!path.empty() && path.front() == '/') path.erase(0, 1);
  // Checked after stripping, so "/index.html" also maps to the bare origin with a trailing slash.
  if (path == "index.html") path.clear();
  return std::string(kAppOrigin) + "/" + path;
}

std::string update_endpoint_for(std::string_view base_api_url) {
  std::string base(base_api_url);
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/api/desktop/update?current_version={{current_version}}&target={{target}}";
}

std::unique_ptr<AppContext> build_context(std::span<const EmbeddedFile> files,
                                          const BuildSettings& settings) {
  FileTable table(files);
  if (!table.contains("/index.html")) {
    throw std::runtime_error("the interface file table has no /index.html");
  }
  ErrorSlot error;
  GUri* parsed = g_uri_parse(settings.base_api_url.c_str(), G_URI_FLAGS_NONE, error.out());
  if (parsed == nullptr) {
    throw std::runtime_error("the workspace API base URL `" + settings.base_api_url +
                             "` is not a URL: " + error.message());
  }
  // Copied into a std::string before the unref, since the scheme text belongs to the GUri; the
  // unref also comes before any throw below.
  const std::string scheme = g_uri_get_scheme(parsed);
  g_uri_unref(parsed);
  if (scheme != "http" && scheme != "https") {
    throw std::runtime_error("the workspace API base URL must use http or https");
  }
  // An empty key is accepted; any other length but 152 is refused.
  if (!settings.updater_pubkey.empty() && settings.updater_pubkey.size() != 152) {
    throw std::runtime_error("the updater public key must be 152 characters of base64");
  }

  Identity identity;
  // Paths are taken while identity is still intact, before it is moved into the context.
  auto paths = app_paths_for(identity);
  return std::unique_ptr<AppContext>(new AppContext{
      std::move(identity),
      WindowSettings{},
      main_window_permissions(),
      std::move(paths),
      std::move(table),
  });
}

namespace {

// Lives on the caller's stack; the settings pointer stays valid because the caller waits in
// pthread_join.
struct BuildJob {
  std::span<const EmbeddedFile> files;
  const BuildSettings* settings;
  std::unique_ptr<AppContext> result;
  std::exception_ptr error;
};

void* run_build_job(void* data) {
  auto* job = static_cast<BuildJob*>(data);
  try {
    job->result = build_context(job->files, *job->settings);
  } catch (...) {
    // Exceptions cannot cross the thread boundary, so the helper stores them as an exception_ptr.
    job->error = std::current_exception();
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<AppContext> build_context_on_helper_thread(std::span<const EmbeddedFile> files,
                                                           const BuildSettings& settings) {
  constexpr std::size_t kStackBytes = 8 * 1024 * 1024;
  BuildJob job{files, &settings, nullptr, nullptr};
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) throw ThreadCreationError();
  const bool sized = pthread_attr_setstacksize(&attributes, kStackBytes) == 0;
  pthread_t thread;
  // If the stack size cannot be set, no thread is started; the attributes are destroyed either way
  // before throwing.
  const bool created = sized && pthread_create(&thread, &attributes, run_build_job, &job) == 0;
  pthread_attr_destroy(&attributes);
  if (!created) throw ThreadCreationError();
  pthread_join(thread, nullptr);
  // Rethrown on the calling thread with its original type, after join guarantees the job is
  // finished.
  if (job.error) std::rethrow_exception(job.error);
  return std::move(job.result);
}

}  // namespace orbisk
