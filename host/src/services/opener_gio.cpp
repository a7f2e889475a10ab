/*
 * Implements the launcher with GIO. open hands the URL to the desktop's default application.
 * reveal opens the item's parent folder, as a file URI, with the default handler for that URI.
 */
#include <gio/gio.h>

#include <filesystem>

#include "services/opener.hpp"
#include "util/glib_ptr.hpp"

namespace orbisk {
namespace {

class GioLauncher final : public UrlLauncher {
 public:
  void open(const std::string& url) override {
    ErrorSlot error;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, error.out())) {
      throw OpenerError("could not open " + url + ": " + error.message());
    }
  }

  void reveal(const std::string& path) override {
    const auto folder = std::filesystem::path(path).parent_path();
    // Going through GFile turns the folder path into a file URI with its special characters
    // escaped.
    GObjectPtr<GFile> file(g_file_new_for_path(folder.c_str()));
    GCharPtr uri(g_file_get_uri(file.get()));
    ErrorSlot error;
    if (!g_app_info_launch_default_for_uri(uri.get(), nullptr, error.out())) {
      throw OpenerError("could not show " + folder.string() + ": " + error.message());
    }
  }
};

}  // namespace

std::unique_ptr<UrlLauncher> make_gio_launcher() { return std::make_unique<GioLauncher>(); }

}  // namespace orbisk
