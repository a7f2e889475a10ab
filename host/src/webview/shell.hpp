// The desktop shell seam: one window with the system web view, the two private
// schemes, the invoke bridge's transport and the run loop. The public methods
// are the same on every platform; each platform implements the *_impl hooks in
// one backend file (shell_gtk.cpp here).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/identity.hpp"
#include "app/window_state.hpp"
#include "bridge/reply.hpp"
#include "webview/acceleration.hpp"

namespace orbisk {

struct SchemeResponse {
  int status = 200;
  std::string mime;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

// Answers one request of a private scheme, given the URL's (still encoded) path.
using SchemeHandler = std::function<SchemeResponse(std::string_view encoded_path)>;

// Handles one invoke payload (JSON text) from the window labelled `window`.
using InvokeHandler =
    std::function<void(std::string_view window, std::string_view payload, Reply reply)>;

struct ShellConfig {
  Identity identity;
  WindowSettings window;
  std::filesystem::path web_data_dir;
  std::filesystem::path web_cache_dir;
  bool automation = false;    // let WebKitWebDriver drive the window
  std::string init_script;    // injected into the main frame on the private origin
  SchemeHandler app_scheme;   // kAppScheme: the interface file table
  SchemeHandler file_scheme;  // kFileScheme: read-only local files
  InvokeHandler invoke;
  // A link the user clicked that leaves the interface: opened by the desktop.
  std::function<void(const std::string& url)> open_external;
  // The window's icon at several sizes (PNG bytes).
  std::vector<std::string_view> icons;
  // Where the window's size, position and maximized state are kept between
  // runs; empty: always the window settings' size, placed by the desktop.
  std::filesystem::path window_state_file;
  // The hardware-acceleration policy when it was decided before the toolkit
  // started; nullopt: the shell decides from the GL renderer.
  std::optional<Acceleration> acceleration;
};

struct MonitorInfo {
  std::string name;
  Rect area;       // physical pixels
  Rect work_area;  // physical pixels, without panels
  double scale_factor = 1;
};

// What the page may ask about the window; sizes and positions in physical pixels.
struct WindowSnapshot {
  Rect inner;  // the web view's area, position in screen coordinates
  Rect outer;  // the window with its frame
  bool fullscreen = false;
  bool minimized = false;
  bool maximized = false;
  bool focused = false;
  bool decorated = false;
  bool resizable = false;
  bool visible = false;
  std::string title;
  std::string theme;  // "light" or "dark"
  double scale_factor = 1;
  std::optional<MonitorInfo> current_monitor;
  std::optional<MonitorInfo> primary_monitor;
  std::vector<MonitorInfo> monitors;
  int cursor_x = 0;  // physical pixels, screen coordinates
  int cursor_y = 0;
};

class Shell {
 public:
  virtual ~Shell() = default;

  // Opens the window on the start URL and runs until quit; answers the exit status.
  int run() { return run_impl(); }
  // Ends the run loop with `code`. Callable from any thread.
  void quit(int code) { quit_impl(code); }
  // Runs `task` on the main loop. Callable from any thread.
  void post(std::function<void()> task) { post_impl(std::move(task)); }
  // Runs `script` in the page. Callable from any thread.
  void evaluate_script(std::string script) { evaluate_impl(std::move(script)); }
  // Asks the desktop to draw the user's attention to the window (its urgency
  // hint) unless it has the focus; the hint clears when the window gets the
  // focus. Callable from any thread.
  void request_attention() { request_attention_impl(); }
  // Shows the window, un-minimized and raised, and gives it the focus, on
  // behalf of a launch with the desktop's `startup_id` (may be empty).
  // Callable from any thread.
  void present(std::string startup_id) { present_impl(std::move(startup_id)); }
  // Takes a snapshot of the window on the main loop and hands it to `use`
  // there; without a window (it has closed) `use` gets nullopt. Callable from
  // any thread.
  void inspect(std::function<void(std::optional<WindowSnapshot>)> use) {
    inspect_impl(std::move(use));
  }

 protected:
  virtual int run_impl() = 0;
  virtual void quit_impl(int code) = 0;
  virtual void post_impl(std::function<void()> task) = 0;
  virtual void evaluate_impl(std::string script) = 0;
  virtual void request_attention_impl() = 0;
  virtual void present_impl(std::string startup_id) = 0;
  virtual void inspect_impl(std::function<void(std::optional<WindowSnapshot>)> use) = 0;
};

// Initialises the platform toolkit; false when no display can be opened.
bool initialize_toolkit(int& argc, char**& argv);

// The web engine this shell runs on, with its version ("WebKitGTK 2.50.1").
std::string shell_version();

// The platform's shell.
std::unique_ptr<Shell> create_shell(ShellConfig config);

}  // namespace orbisk
