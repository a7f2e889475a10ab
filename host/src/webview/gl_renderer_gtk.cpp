/*
 * Finds the machine's GL renderer by creating a throwaway GTK popup window, realising a GDK GL
 * context on it, and reading GL_RENDERER while that context is current. The render-node check runs
 * first, so a machine without /dev/dri render nodes never creates a window or a context.
 */
#include <epoxy/gl.h>
#include <gtk/gtk.h>
#include <spdlog/spdlog.h>

#include <filesystem>
#include <system_error>

#include "util/glib_ptr.hpp"
#include "webview/gl_renderer.hpp"

namespace orbisk {

bool has_gpu_render_node() {
  std::error_code error;
  // With the error_code overload, a missing or unreadable /dev/dri ends the loop without throwing
  // and gives false.
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
    if (entry.path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

std::optional<std::string> probe_gl_renderer() {
  if (!has_gpu_render_node()) return std::nullopt;
  GtkWidget* probe = gtk_window_new(GTK_WINDOW_POPUP);
  // Realising the widget gives it the GdkWindow that context creation needs, without showing it.
  gtk_widget_realize(probe);
  std::optional<std::string> renderer;
  GError* error = nullptr;
  GObjectPtr<GdkGLContext> context(
      gdk_window_create_gl_context(gtk_widget_get_window(probe), &error));
  // If creation fails, error is already set and realisation is skipped by the short-circuit.
  if (context && gdk_gl_context_realize(context.get(), &error)) {
    gdk_gl_context_make_current(context.get());
    if (const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER))) {
      renderer = name;
    }
    gdk_gl_context_clear_current();
  }
  // The error from either step is logged and freed here.
  if (error != nullptr) {
    spdlog::debug("no GL context for the renderer check: {}", error->message);
    g_error_free(error);
  }
  gtk_widget_destroy(probe);
  return renderer;
}

}  // namespace orbisk
