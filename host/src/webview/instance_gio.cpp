// The single instance on GApplication: the primary owns the identifier on the
// session bus and exports the action "launch"; a later launch activates that
// action remotely with its startup notification id and its links.
#include <gio/gio.h>
#include <spdlog/spdlog.h>

#include <cstdlib>

#include "util/glib_ptr.hpp"
#include "webview/instance.hpp"

namespace orbisk {
namespace {

// The action's name, under which the primary adds it to the application's action map and a later
// launch activates it remotely.
constexpr const char* kLaunchAction = "launch";
// on_launch_action checks an incoming parameter against this same type before it reads it, so both
// sides must agree on it.
constexpr const char* kLaunchType = "(sas)";  // startup id, links

class GioInstance final : public Instance {
 public:
  explicit GioInstance(const std::string& identifier)
      : identifier_(identifier),
        app_(g_application_new(identifier.c_str(), G_APPLICATION_DEFAULT_FLAGS)) {
    // The action is added to the map before g_application_register, so it is already there when
    // the primary registers and exports its actions on the bus.
    GObjectPtr<GSimpleAction> action(
        g_simple_action_new(kLaunchAction, G_VARIANT_TYPE(kLaunchType)));
    // The shell-wide object is the signal's user data; on_launch_action casts it back to reach
    // handler_.
    g_signal_connect(action.get(), "activate", G_CALLBACK(on_launch_action), this);
    g_action_map_add_action(G_ACTION_MAP(app_.get()), G_ACTION(action.get()));

    ErrorSlot error;
    // Registration fails without a session bus, for one; the process then goes on as its own
    // primary, since remote_ below stays false for an unregistered application.
    if (!g_application_register(G_APPLICATION(app_.get()), nullptr, error.out())) {
      spdlog::warn("cannot register as the only instance ({}); running alone", error.message());
    }
    // Both the first launch and a later one register successfully; only is_remote tells the later
    // one apart.
    remote_ = g_application_get_is_registered(G_APPLICATION(app_.get())) &&
              g_application_get_is_remote(G_APPLICATION(app_.get()));
  }

  ~GioInstance() override { g_signal_handlers_disconnect_by_data(app_.get(), this); }

 protected:
  bool is_remote_impl() const override { return remote_; }

  // Links that are not valid UTF-8 are dropped: of three links with one invalid, the primary
  // receives two.
  void hand_over_impl(const std::vector<std::string>& links) override {
    std::vector<const char*> texts;
    for (const auto& link : links) {
      // D-Bus carries UTF-8 only; anything else is no link of ours anyway.
      if (g_utf8_validate(link.data(), static_cast<gssize>(link.size()), nullptr)) {
        texts.push_back(link.c_str());
      }
    }
    // When the variable is absent or not UTF-8 an empty id goes out, which the primary's Launch
    // carries as its startup_id.
    const char* startup_id = std::getenv("DESKTOP_STARTUP_ID");
    if (startup_id == nullptr || !g_utf8_validate(startup_id, -1, nullptr)) startup_id = "";
    // The variant copies the strings, so `texts`, which points into `links`, only has to live
    // until this call; "@as" below then takes over the new variant.
    GVariant* strings = g_variant_new_strv(texts.data(), static_cast<gssize>(texts.size()));
    g_action_group_activate_action(G_ACTION_GROUP(app_.get()), kLaunchAction,
                                   g_variant_new("(s@as)", startup_id, strings));
    // Flushed so that the activation has left the process before this returns and the later launch
    // ends.
    if (GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(app_.get()))) {
      g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    }
  }

  void on_launch_impl(LaunchHandler handler) override { handler_ = std::move(handler); }

  // Only the primary with a bus connection gives the name up; it asks the bus daemon directly,
  // waiting at most 1000 ms.
  void release_impl() override {
    GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(app_.get()));
    if (remote_ || bus == nullptr) return;
    GVariantPtr answer(g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
        g_variant_new("(s)", identifier_.c_str()), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
        1000, nullptr, nullptr));
  }

 private:
  // Runs in the primary for each remote activation. A missing or mistyped parameter still yields
  // an empty Launch, so the handler runs anyway.
  static void on_launch_action(GSimpleAction*, GVariant* parameter, gpointer data) {
    auto* self = static_cast<GioInstance*>(data);
    Launch launch;
    if (parameter != nullptr && g_variant_is_of_type(parameter, G_VARIANT_TYPE(kLaunchType))) {
      const char* startup_id = nullptr;
      GVariant* strings = nullptr;
      // "&s" borrows the id from `parameter`, which outlives this call; "@as" returns a new
      // reference that `owned` releases.
      g_variant_get(parameter, "(&s@as)", &startup_id, &strings);
      const GVariantPtr owned(strings);
      launch.startup_id = startup_id;
      gsize count = 0;
      // The returned array points into `strings`; only the array itself is freed, the strings stay
      // with the variant.
      const gchar** texts = g_variant_get_strv(strings, &count);
      for (gsize i = 0; i < count; ++i) launch.links.emplace_back(texts[i]);
      g_free(texts);
    }
    // Before on_launch has been called, a later launch is dropped.
    if (self->handler_) self->handler_(std::move(launch));
  }

  std::string identifier_;
  GObjectPtr<GApplication> app_;
  bool remote_ = false;
  LaunchHandler handler_;
};

}  // namespace

std::unique_ptr<Instance> claim_instance(const std::string& identifier) {
  return std::make_unique<GioInstance>(identifier);
}

}  // namespace orbisk
