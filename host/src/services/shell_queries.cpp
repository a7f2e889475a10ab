/*
 * Answers the page's read-only questions about the window, the application and paths. Window
 * queries go through `query`, which registers a router handler that asks `inspect_` for a snapshot
 * and then runs a per-operation lambda on it; a missing window or any thrown exception becomes a
 * rejection. Application and path operations answer at once from `settings_`, GLib and
 * std::filesystem, and their bodies throw ServiceError straight out of the router callback instead
 * of rejecting themselves. A few operations that belong to other desktops are registered only to
 * reject with an explanation.
 */
#include "services/shell_queries.hpp"

#include <glib.h>

#include <fstream>

namespace orbisk {
namespace {

Json size_json(const Rect& rect) { return Json{{"width", rect.width}, {"height", rect.height}}; }
Json position_json(int x, int y) { return Json{{"x", x}, {"y", y}}; }

Json optional_monitor(const std::optional<MonitorInfo>& monitor) {
  return monitor ? monitor_json(*monitor) : Json(nullptr);
}

// Reads the number as a double and truncates toward zero, so 3.9 gives 3 and -2.5 gives -2; a text
// or a missing key is refused with the operation's name.
int integer_argument(const Json& args, const char* key, std::string_view operation) {
  const auto found = args.find(key);
  if (found == args.end() || !found->is_number()) {
    throw ServiceError(std::string(operation) + ": the argument \"" + key + "\" must be a number");
  }
  return static_cast<int>(found->get<double>());
}

// Refuses the whole list as soon as one item is not a text; an empty list is accepted and yields
// no texts.
std::vector<std::string> text_list(const Json& args, const char* key, std::string_view operation) {
  const auto found = args.find(key);
  if (found == args.end() || !found->is_array()) {
    throw ServiceError(std::string(operation) + ": the argument \"" + key +
                       "\" must be a list of texts");
  }
  std::vector<std::string> texts;
  for (const auto& item : *found) {
    if (!item.is_string()) {
      throw ServiceError(std::string(operation) + ": every item of \"" + key + "\" must be a text");
    }
    texts.push_back(item.get<std::string>());
  }
  return texts;
}

std::string path_text(const std::filesystem::path& path) { return path.string(); }

// True when the dpkg database says the package "orbisk" installed `executable`.
bool installed_from_deb(const std::filesystem::path& executable) {
  // A missing or unreadable list file leaves the stream failed, so getline never succeeds and the
  // answer is false.
  std::ifstream list("/var/lib/dpkg/info/orbisk.list");
  std::string line;
  while (std::getline(list, line)) {
    // Whole lines are compared exactly, so the executable path must match its dpkg entry character
    // for character.
    if (line == executable.string()) return true;
  }
  return false;
}

}  // namespace

// Area and work area each become a size and a position object; a monitor area at (1920, 0)
// measuring 2560 by 1440 gives size {2560, 1440} and position {1920, 0}.
Json monitor_json(const MonitorInfo& monitor) {
  return Json{{"name", monitor.name},
              {"size", size_json(monitor.area)},
              {"position", position_json(monitor.area.x, monitor.area.y)},
              {"workArea",
               {{"size", size_json(monitor.work_area)},
                {"position", position_json(monitor.work_area.x, monitor.work_area.y)}}},
              {"scaleFactor", monitor.scale_factor}};
}

// Names are matched in a fixed order against exact, case-sensitive spellings; app folders come
// from the configured paths, the others from GLib's user-folder lookups at call time.
std::filesystem::path ShellQueryService::directory(std::string_view name) const {
  const auto& paths = settings_.paths;
  if (name == "appData" || name == "appLocalData") return paths.data_dir;
  if (name == "appConfig") return paths.config_dir;
  if (name == "appCache") return paths.cache_dir;
  if (name == "appLog") return paths.log_dir;
  if (name == "home") return g_get_home_dir();
  if (name == "temp") return g_get_tmp_dir();
  if (name == "data" || name == "localData") return g_get_user_data_dir();
  if (name == "config") return g_get_user_config_dir();
  if (name == "cache") return g_get_user_cache_dir();
  if (name == "download") {
    // GLib gives null when the desktop names no Downloads folder, which is turned into a
    // ServiceError instead of a path built from null.
    if (const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) return folder;
    throw ServiceError("path/resolve-directory: this desktop names no Downloads folder");
  }
  // The folder that holds the executable, not the executable file itself.
  if (name == "executable") return settings_.executable.parent_path();
  throw ServiceError("path/resolve-directory: unknown folder \"" + std::string(name) +
                     "\"; known: appData, appLocalData, appConfig, appCache, appLog, home, temp, "
                     "data, localData, config, cache, download, executable");
}

// The page's Reply is moved into shared storage because `inspect_` takes a copyable std::function,
// and every copy of the inner closure must answer through the same Reply.
void ShellQueryService::query(Router& router, const std::string& operation,
                              std::function<Json(const WindowSnapshot&, const Json&)> answer) {
  router.add(operation,
             [this, operation, answer = std::move(answer)](const Json& args, Reply reply) {
               // The shared pointer keeps one Reply however often the closure is copied.
               auto pending = std::make_shared<Reply>(std::move(reply));
               inspect_([operation, answer, args, pending](std::optional<WindowSnapshot> shot) {
                 // A nullopt snapshot means there is no window, so the answer lambda is not run at
                 // all.
                 if (!shot) return pending->reject(operation + ": the window has closed");
                 // Exceptions from the answer, such as a missing coordinate in monitor-from-point,
                 // are caught here because this closure runs later on the main loop, outside the
                 // router callback.
                 try {
                   pending->resolve(answer(*shot, args));
                 } catch (const std::exception& error) {
                   pending->reject(error.what());
                 }
               });
             });
}

void ShellQueryService::register_operations(Router& router) {
  using Shot = const WindowSnapshot&;
  using Args = const Json&;
  query(router, "window/inner-size", [](Shot s, Args) { return size_json(s.inner); });
  query(router, "window/outer-size", [](Shot s, Args) { return size_json(s.outer); });
  query(router, "window/inner-position",
        [](Shot s, Args) { return position_json(s.inner.x, s.inner.y); });
  query(router, "window/outer-position",
        [](Shot s, Args) { return position_json(s.outer.x, s.outer.y); });
  // Reports the inner size, the same value as window/inner-size.
  query(router, "webview/webview-size", [](Shot s, Args) { return size_json(s.inner); });
  // The webview position is relative to the outer frame: inner at (110, 150) with outer at (100,
  // 120) gives {x: 10, y: 30}.
  query(router, "webview/webview-position",
        [](Shot s, Args) { return position_json(s.inner.x - s.outer.x, s.inner.y - s.outer.y); });
  query(router, "window/is-fullscreen", [](Shot s, Args) { return Json(s.fullscreen); });
  query(router, "window/is-minimized", [](Shot s, Args) { return Json(s.minimized); });
  query(router, "window/is-maximized", [](Shot s, Args) { return Json(s.maximized); });
  query(router, "window/is-focused", [](Shot s, Args) { return Json(s.focused); });
  query(router, "window/is-decorated", [](Shot s, Args) { return Json(s.decorated); });
  query(router, "window/is-resizable", [](Shot s, Args) { return Json(s.resizable); });
  // GTK maximizes only resizable windows; minimizing and closing are always offered.
  query(router, "window/is-maximizable", [](Shot s, Args) { return Json(s.resizable); });
  query(router, "window/is-minimizable", [](Shot, Args) { return Json(true); });
  query(router, "window/is-closable", [](Shot, Args) { return Json(true); });
  query(router, "window/is-visible", [](Shot s, Args) { return Json(s.visible); });
  query(router, "window/is-enabled", [](Shot, Args) { return Json(true); });
  query(router, "window/title", [](Shot s, Args) { return Json(s.title); });
  query(router, "window/theme", [](Shot s, Args) { return Json(s.theme); });
  query(router, "window/scale-factor", [](Shot s, Args) { return Json(s.scale_factor); });
  query(router, "window/current-monitor",
        [](Shot s, Args) { return optional_monitor(s.current_monitor); });
  query(router, "window/primary-monitor",
        [](Shot s, Args) { return optional_monitor(s.primary_monitor); });
  query(router, "window/available-monitors", [](Shot s, Args) {
    Json list = Json::array();
    for (const auto& monitor : s.monitors) list.push_back(monitor_json(monitor));
    return list;
  });
  query(router, "window/monitor-from-point", [](Shot s, Args args) {
    const int x = integer_argument(args, "x", "window/monitor-from-point");
    const int y = integer_argument(args, "y", "window/monitor-from-point");
    for (const auto& monitor : s.monitors) {
      const auto& a = monitor.area;
      // Half-open test: a monitor at x 0 with width 1920 covers x 0 through 1919, so x 1920
      // belongs to the next monitor; the first match in list order wins and no match answers null.
      if (x >= a.x && x < a.x + a.width && y >= a.y && y < a.y + a.height) {
        return monitor_json(monitor);
      }
    }
    return Json(nullptr);
  });
  query(router, "window/cursor-position",
        [](Shot s, Args) { return position_json(s.cursor_x, s.cursor_y); });

  // Answers at once from the settings without asking for a window snapshot.
  router.add("app/shell-version",
             [this](const Json&, Reply reply) { reply.resolve(settings_.shell_version); });
  router.add("app/bundle-type", [this](const Json&, Reply reply) {
    // Only a Debian package is made for Linux; a build run from its folder has none.
    reply.resolve(installed_from_deb(settings_.executable) ? Json("deb") : Json(nullptr));
  });

  // The folder name is resolved first, so an unknown name fails before `path` is looked at.
  router.add("path/resolve-directory", [this](const Json& args, Reply reply) {
    auto folder = directory(text_argument(args, "directory", "path/resolve-directory"));
    const auto sub = args.find("path");
    // A missing, non-text or empty `path` is ignored and the bare folder is returned.
    if (sub != args.end() && sub->is_string() && !sub->get_ref<const std::string&>().empty()) {
      const std::filesystem::path relative(sub->get<std::string>());
      // Absolute parts are refused because operator/= would replace the folder with them instead
      // of appending.
      if (relative.is_absolute()) {
        throw ServiceError("path/resolve-directory: \"path\" must be relative to the folder");
      }
      folder /= relative;
    }
    // lexically_normal folds dot segments without touching the disk, so appData with path "a/../b"
    // yields the appData folder followed by b.
    reply.resolve(path_text(folder.lexically_normal()));
  });
  router.add("path/join", [](const Json& args, Reply reply) {
    std::filesystem::path joined;
    // An absolute part resets the path under operator/=, so ["a", "/b", "c"] gives "/b/c"; an
    // empty list gives an empty text.
    for (const auto& part : text_list(args, "paths", "path/join")) joined /= part;
    reply.resolve(path_text(joined.lexically_normal()));
  });
  router.add("path/resolve", [](const Json& args, Reply reply) {
    // Starts from the process's working folder, so relative parts resolve against it and an
    // absolute part replaces it.
    std::filesystem::path joined = std::filesystem::current_path();
    for (const auto& part : text_list(args, "paths", "path/resolve")) joined /= part;
    reply.resolve(path_text(joined.lexically_normal()));
  });
  router.add("path/normalize", [](const Json& args, Reply reply) {
    const auto& path = text_argument(args, "path", "path/normalize");
    // An empty path is answered with "." explicitly, because lexically_normal of an empty path
    // stays empty.
    reply.resolve(path.empty() ? std::string(".")
                               : path_text(std::filesystem::path(path).lexically_normal()));
  });
  router.add("path/dirname", [](const Json& args, Reply reply) {
    std::filesystem::path path(text_argument(args, "path", "path/dirname"));
    // A trailing separator leaves an empty filename, so that last step is dropped first: "/a/b/"
    // becomes "/a/b" and the answer is "/a".
    if (path.has_relative_path() && !path.has_filename()) path = path.parent_path();
    // A bare name such as "file" has no parent and "/" is its own parent, so both are refused
    // instead of answering an empty text or the root.
    if (!path.has_parent_path() || path.parent_path() == path) {
      throw ServiceError("path/dirname: the path has no parent folder");
    }
    reply.resolve(path_text(path.parent_path()));
  });
  router.add("path/basename", [](const Json& args, Reply reply) {
    std::filesystem::path path(text_argument(args, "path", "path/basename"));
    // Same trailing-separator step as dirname, so "/a/b/" gives "b".
    if (path.has_relative_path() && !path.has_filename()) path = path.parent_path();
    std::string name = path.filename().string();
    const auto ext = args.find("ext");
    if (ext != args.end() && ext->is_string()) {
      const auto& suffix = ext->get_ref<const std::string&>();
      // The suffix is cut only when something remains: "a.txt" with ext ".txt" gives "a", while
      // ".txt" with ext ".txt" stays whole.
      if (!suffix.empty() && name.size() > suffix.size() && name.ends_with(suffix)) {
        name.resize(name.size() - suffix.size());
      }
    }
    // Reached for paths such as "/" whose file name is empty.
    if (name.empty()) throw ServiceError("path/basename: the path has no file name");
    reply.resolve(name);
  });
  router.add("path/extname", [](const Json& args, Reply reply) {
    const auto ext =
        std::filesystem::path(text_argument(args, "path", "path/extname")).extension().string();
    // extension() keeps only the last dot, so "a.tar.gz" answers "gz" once the dot is dropped
    // below; a name with no dot, or a dotfile such as ".bashrc", has no extension and is refused.
    if (ext.empty()) throw ServiceError("path/extname: the path has no extension");
    reply.resolve(ext.substr(1));
  });
  router.add("path/is-absolute", [](const Json& args, Reply reply) {
    // Only the text form is judged; nothing is looked up on disk.
    reply.resolve(
        std::filesystem::path(text_argument(args, "path", "path/is-absolute")).is_absolute());
  });

  // Features of other desktops: say so instead of "unknown operation".
  router.add("menu/set-as-app-menu", [](const Json&, Reply reply) {
    reply.reject(
        "menu/set-as-app-menu: an application-wide menu bar exists only on macOS; Linux "
        "desktops have none");
  });
  router.add("tray/set-icon-as-template", [](const Json&, Reply reply) {
    reply.reject(
        "tray/set-icon-as-template: template tray icons exist only on macOS; Linux tray icons "
        "are drawn as given");
  });
  router.add("tray/set-show-menu-on-left-click", [](const Json&, Reply reply) {
    reply.reject(
        "tray/set-show-menu-on-left-click: Linux desktops decide themselves which click opens a "
        "tray icon's menu");
  });
}

}  // namespace orbisk
