// The shell on GTK 3 and WebKitGTK 4.1.
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#include <libsoup/soup.h>
#include <spdlog/spdlog.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdio>

#include "app/context.hpp"
#include "util/glib_ptr.hpp"
#include "webview/acceleration.hpp"
#include "webview/gl_renderer.hpp"
#include "webview/media_permissions.hpp"
#include "webview/navigation.hpp"
#include "webview/shell.hpp"
#include "webview/web_process_recovery.hpp"

namespace orbisk {
namespace {

// The name of the script message handler; it has to match the detail of the
// "script-message-with-reply-received::orbisk" signal connected in the constructor, and the page
// posts to it as window.webkit.messageHandlers.orbisk.
constexpr const char* kInvokeHandler = "orbisk";

struct ReplyUnref {
  void operator()(WebKitScriptMessageReply* reply) const noexcept {
    webkit_script_message_reply_unref(reply);
  }
};
using ScriptReplyPtr = std::unique_ptr<WebKitScriptMessageReply, ReplyUnref>;

struct UserScriptUnref {
  void operator()(WebKitUserScript* script) const noexcept { webkit_user_script_unref(script); }
};
using UserScriptPtr = std::unique_ptr<WebKitUserScript, UserScriptUnref>;

struct UriUnref {
  void operator()(GUri* uri) const noexcept { g_uri_unref(uri); }
};

// Runs the task once; G_SOURCE_REMOVE then removes the idle source, and GLib calls
// delete_posted_task to free the task.
gboolean run_posted_task(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void delete_posted_task(gpointer data) { delete static_cast<std::function<void()>*>(data); }

void post_to_main(std::function<void()> task) {
  // GLib owns the task until it ran; delete_posted_task releases it.
  auto owned = std::make_unique<std::function<void()>>(std::move(task));
  // Adding an idle source to the default context works from any thread, and the task then runs
  // inside gtk_main; default priority keeps posted tasks from waiting until every pending event
  // has been handled.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_posted_task, owned.release(), delete_posted_task);
}

// The encoded path of a scheme request's URI ("/" when it has none).
std::string encoded_path_of(WebKitURISchemeRequest* request) {
  // G_URI_FLAGS_ENCODED keeps percent escapes in the path, so a request for "/a%20b" reaches the
  // handler as "/a%20b"; a URI that fails to parse is served as "/".
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  std::unique_ptr<GUri, UriUnref> parsed(
      g_uri_parse(uri, static_cast<GUriFlags>(G_URI_FLAGS_ENCODED), nullptr));
  if (!parsed) return "/";
  const char* path = g_uri_get_path(parsed.get());
  return path != nullptr && *path != '\0' ? path : "/";
}

void finish_scheme_request(WebKitURISchemeRequest* request, SchemeResponse response) {
  // GLib owns the body from here on and frees it with the bytes.
  auto body = std::make_unique<std::string>(std::move(response.body));
  const auto* data = body->data();
  const auto size = body->size();
  GBytesPtr bytes(g_bytes_new_with_free_func(
      data, size, [](gpointer owned) { delete static_cast<std::string*>(owned); }, body.release()));
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  // The stream length comes from the bytes, so it always equals the body's length.
  GObjectPtr<WebKitURISchemeResponse> reply(webkit_uri_scheme_response_new(
      stream.get(), static_cast<gint64>(g_bytes_get_size(bytes.get()))));
  webkit_uri_scheme_response_set_status(reply.get(), static_cast<guint>(response.status), nullptr);
  if (!response.mime.empty()) {
    webkit_uri_scheme_response_set_content_type(reply.get(), response.mime.c_str());
  }
  // The Content-Type goes in twice: once through set_content_type for WebKit, once as a header for
  // the page's fetch().
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Also as a header, so that the page's fetch() sees the type.
  if (!response.mime.empty()) {
    soup_message_headers_append(headers, "Content-Type", response.mime.c_str());
  }
  // Handler headers are appended, not replaced, so one named like an earlier header is sent in
  // addition to it.
  for (const auto& [name, value] : response.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(reply.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, reply.get());
}

class GtkShell final : public Shell {
 public:
  // Every object the view is built with (context, content manager, settings) exists before the
  // view, and both schemes are registered on the context before any page loads.
  explicit GtkShell(ShellConfig config) : config_(std::move(config)) {
    // The data manager's constructor with base directories is marked deprecated in this WebKitGTK,
    // so its warning is silenced for just this call.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GObjectPtr<WebKitWebsiteDataManager> data(webkit_website_data_manager_new(
        "base-data-directory", config_.web_data_dir.c_str(), "base-cache-directory",
        config_.web_cache_dir.c_str(), nullptr));
    G_GNUC_END_IGNORE_DEPRECATIONS
    context_.reset(webkit_web_context_new_with_website_data_manager(data.get()));
    // One window that shows one page of its own: no cache of other documents
    // and their resources beyond what the page itself holds.
    webkit_web_context_set_cache_model(context_.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

    // The bindings keep pointers into config_, which lives exactly as long as the shell and so as
    // long as the registrations.
    register_scheme(kAppScheme, &config_.app_scheme);
    register_scheme(kFileScheme, &config_.file_scheme);

    // The "automation-started" handler hands the driver the existing view and the application's
    // name and version.
    if (config_.automation) {
      webkit_web_context_set_automation_allowed(context_.get(), TRUE);
      g_signal_connect(context_.get(), "automation-started", G_CALLBACK(on_automation_started),
                       this);
    }

    content_.reset(webkit_user_content_manager_new());
    // Only the main frame, and only on the interface's own origin: the script
    // holds the page key.
    const std::string app_pages = std::string(kAppOrigin) + "/*";
    // The pattern list must end with nullptr; with INJECT_TOP_FRAME and this allow list, frames
    // and pages of other origins never receive the init script.
    const gchar* const allowed[] = {app_pages.c_str(), nullptr};
    UserScriptPtr script(
        webkit_user_script_new(config_.init_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed, nullptr));
    webkit_user_content_manager_add_script(content_.get(), script.get());
    // Connected with the handler's name as the signal detail, so only messages to this handler
    // arrive in on_script_message.
    g_signal_connect(content_.get(), "script-message-with-reply-received::orbisk",
                     G_CALLBACK(on_script_message), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(content_.get(),
                                                                           kInvokeHandler, nullptr);

    GObjectPtr<WebKitSettings> settings(webkit_settings_new());
    webkit_settings_set_user_agent(settings.get(), config_.window.user_agent.c_str());
    // Page scripts cannot open windows without a user action; what does get asked for is settled
    // in on_decide_policy.
    webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
    // The interface never leaves its page, so a back/forward cache would only
    // keep a page that was replaced on purpose (sign-out, an update) alive.
    webkit_settings_set_enable_page_cache(settings.get(), FALSE);
    // The acceleration policy is a setting, so it has to be decided here, before the settings are
    // handed to the view.
    apply_acceleration_policy(settings.get());

    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), config_.window.title.c_str());
    set_window_icons();
    // Size, position and maximized state are applied before run_impl shows the window, so it
    // appears in its restored place.
    restore_window_state();
    gtk_window_set_resizable(GTK_WINDOW(window_), config_.window.resizable);
    gtk_window_set_decorated(GTK_WINDOW(window_), config_.window.decorated);
    // Once the window is destroyed its handler clears window_ and view_, and every posted task
    // checks these pointers first.
    g_signal_connect(window_, "destroy", G_CALLBACK(on_window_destroyed), this);
    g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_in), this);
    g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
    g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);

    // The context, content manager, settings and automation flag are passed at construction, which
    // is when the view takes them.
    view_ =
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW,                    //
                                     "web-context", context_.get(),           //
                                     "user-content-manager", content_.get(),  //
                                     "settings", settings.get(),              //
                                     "is-controlled-by-automation", config_.automation, nullptr));
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));  // the window owns the view
    // window.close() from the page, or an automation session closing the window.
    g_signal_connect(view_, "close", G_CALLBACK(on_view_close), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
    // No user data: the permission handler needs only the view and the request.
    g_signal_connect(view_, "permission-request", G_CALLBACK(on_permission_request), nullptr);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  }

  // Handlers are disconnected before destroying so that "destroy" does not run on_window_destroyed
  // again, which would save a second time and quit a loop.
  ~GtkShell() override {
    if (window_ != nullptr) {
      save_window_state();
      g_signal_handlers_disconnect_by_data(window_, this);
      gtk_widget_destroy(window_);
    }
  }

 protected:
  // The exit status is 0 unless quit set another; closing the window ends gtk_main with that
  // value.
  int run_impl() override {
    const std::string start = start_url_for(config_.window);
    webkit_web_view_load_uri(view_, start.c_str());
    if (config_.window.visible) gtk_widget_show_all(window_);
    if (config_.window.focused) gtk_window_present(GTK_WINDOW(window_));
    gtk_main();
    // Saved now, while the display is surely there (a quit by signal or by
    // the page leaves the window open until the shell is torn down).
    save_window_state();
    return exit_code_.load();
  }

  // The code is stored before the quit is posted, so run_impl reads it once gtk_main returns;
  // atomic because quit comes from any thread.
  void quit_impl(int code) override {
    exit_code_.store(code);
    post_to_main([] {
      // gtk_main_quit only while a loop runs, e.g. not after the window's destroy handler already
      // ended it.
      if (gtk_main_level() > 0) gtk_main_quit();
    });
  }

  void post_impl(std::function<void()> task) override { post_to_main(std::move(task)); }

  void request_attention_impl() override {
    post_to_main([this] {
      if (window_ == nullptr) return;
      // Checked on the main loop, where the window's state is current; the hint is cleared again
      // by on_focus_in.
      const bool focused = gtk_window_is_active(GTK_WINDOW(window_));
      spdlog::debug("window attention requested (window {})",
                    focused ? "focused" : "in the background");
      if (!focused) gtk_window_set_urgency_hint(GTK_WINDOW(window_), TRUE);
    });
  }

  void present_impl(std::string startup_id) override {
    post_to_main([this, startup_id = std::move(startup_id)] {
      if (window_ == nullptr) return;
      GdkDisplay* display = gtk_widget_get_display(window_);
#ifdef GDK_WINDOWING_X11
      // The launch's id carries the time of the user's click, which lets the
      // window manager give the focus to a window that already exists.
      if (!startup_id.empty() && GDK_IS_X11_DISPLAY(display)) {
        gdk_x11_display_set_startup_notification_id(display, startup_id.c_str());
      }
#endif
      gtk_window_present(GTK_WINDOW(window_));
      // Tells the desktop that the launch with this id has finished starting, ending its startup
      // feedback.
      if (!startup_id.empty()) gdk_notify_startup_complete_with_id(startup_id.c_str());
      (void)display;
    });
  }

  void inspect_impl(std::function<void(std::optional<WindowSnapshot>)> use) override {
    post_to_main([this, use = std::move(use)] {
      // With the window destroyed `use` still runs, with nullopt, so a caller always gets its
      // answer.
      if (window_ == nullptr) return use(std::nullopt);
      use(snapshot());
    });
  }

  void evaluate_impl(std::string script) override {
    post_to_main([this, script = std::move(script)] {
      // Once the view is gone the script is dropped; its result is never read.
      if (view_ == nullptr) return;
      webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                          nullptr, nullptr, nullptr, nullptr, nullptr);
    });
  }

 private:
  // Compositing only where a real GPU draws it (see webview/acceleration.hpp).
  void apply_acceleration_policy(WebKitSettings* settings) const {
    // A policy preset in the config skips the GL probe; otherwise the renderer found decides.
    // Acceleration::Default leaves WebKit's own policy in place.
    auto choice = config_.acceleration;
    std::optional<std::string> renderer;
    if (!choice) {
      renderer = probe_gl_renderer();
      choice = choose_acceleration(std::nullopt, renderer);
    }
    // For the log only: with a preset policy it records whether a GPU render node exists instead
    // of a renderer name.
    const std::string checked = config_.acceleration
                                    ? (has_gpu_render_node() ? "not checked" : "none")
                                    : renderer.value_or("none");
    spdlog::info("web view hardware acceleration: {} (GL renderer: {})", acceleration_name(*choice),
                 checked);
    switch (*choice) {
      case Acceleration::Off:
        webkit_settings_set_hardware_acceleration_policy(settings,
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        break;
      case Acceleration::On:
        webkit_settings_set_hardware_acceleration_policy(
            settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
        break;
      case Acceleration::Default:
        break;
    }
  }

  // What the static scheme callback needs: the shell and the handler for its scheme. Each is
  // heap-allocated so its address stays the same while bindings_ grows.
  struct SchemeBinding {
    GtkShell* shell;
    SchemeHandler* handler;
  };

  void register_scheme(std::string_view name, SchemeHandler* handler) {
    const std::string scheme(name);
    bindings_.push_back(std::make_unique<SchemeBinding>(SchemeBinding{this, handler}));
    // The binding is passed as user data with no destroy function; bindings_ keeps it for the
    // shell's lifetime.
    webkit_web_context_register_uri_scheme(context_.get(), scheme.c_str(), on_scheme_request,
                                           bindings_.back().get(), nullptr);
    auto* security = webkit_web_context_get_security_manager(context_.get());
    // Secure and CORS-enabled, so the scheme's pages count as a secure context like https pages
    // and fetches between the two private schemes are allowed.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  }

  // A handler that throws still gets its request answered, with a 500 "Internal error" in plain
  // text; every request reaches finish_scheme_request once.
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* binding = static_cast<SchemeBinding*>(data);
    SchemeResponse response;
    try {
      response = (*binding->handler)(encoded_path_of(request));
    } catch (const std::exception& error) {
      spdlog::error("failed to serve {}: {}", webkit_uri_scheme_request_get_uri(request),
                    error.what());
      response = SchemeResponse{500, "text/plain", "Internal error", {}};
    }
    finish_scheme_request(request, std::move(response));
  }

  // Only the interface's own pages may call native operations.
  bool page_is_trusted() const {
    const char* uri = webkit_web_view_get_uri(view_);
    return uri != nullptr && std::string_view(uri).starts_with(std::string(kAppOrigin) + "/");
  }

  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                                    WebKitScriptMessageReply* raw_reply, gpointer data) {
    auto* self = static_cast<GtkShell*>(data);
    // The reply and the JS context are shared by the Reply, which may be answered later and from
    // another thread, so both stay referenced until the posted answer has run.
    auto reply = std::shared_ptr<WebKitScriptMessageReply>(
        webkit_script_message_reply_ref(raw_reply), ReplyUnref{});
    auto context = std::shared_ptr<JSCContext>(
        static_cast<JSCContext*>(g_object_ref(jsc_value_get_context(value))), GObjectUnref{});

    // The page's promise settles with an envelope; the bridge script turns a
    // failure into a rejection with the text.
    Reply answer([reply, context](Outcome outcome) {
      // Success becomes {"ok":true,"value":...} and failure {"ok":false,"error":...}; replace
      // turns invalid UTF-8 into replacement characters instead of throwing while dumping.
      Json envelope = outcome.ok ? Json{{"ok", true}, {"value", std::move(outcome.value)}}
                                 : Json{{"ok", false}, {"error", std::move(outcome.error)}};
      post_to_main(
          [reply, context, text = envelope.dump(-1, ' ', false, Json::error_handler_t::replace)] {
            // The answer is built in the page's context and returned on the main loop, whatever
            // thread completed the Reply.
            GObjectPtr<JSCValue> result(jsc_value_new_from_json(context.get(), text.c_str()));
            webkit_script_message_reply_return_value(reply.get(), result.get());
          });
    });

    // The rejection goes through the same envelope path; config_.invoke is never called for such a
    // page.
    if (!self->page_is_trusted()) {
      answer.reject("native operations are only available to the interface's own pages");
      return TRUE;
    }
    std::string payload;
    // A string is passed on as its text, any other value as compact JSON; if conversion fails the
    // payload stays empty.
    if (jsc_value_is_string(value)) {
      GCharPtr text(jsc_value_to_string(value));
      if (text) payload = text.get();
    } else {
      GCharPtr json(jsc_value_to_json(value, 0));
      if (json) payload = json.get();
    }
    self->config_.invoke(self->config_.window.label, payload, std::move(answer));
    // TRUE tells WebKit this handler answers the message through the reply.
    return TRUE;
  }

  // Every request is answered here: microphone and camera for the interface's
  // own pages, a refusal for anything else.
  static gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request,
                                        gpointer) {
    auto kind = PermissionKind::Other;
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
      auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
      const bool audio = webkit_user_media_permission_is_for_audio_device(media);
      const bool video = webkit_user_media_permission_is_for_video_device(media);
      // Display capture is checked first, so a screen request with audio counts as DisplayCapture;
      // audio and video together give MicrophoneAndCamera.
      kind = webkit_user_media_permission_is_for_display_device(media)
                 ? PermissionKind::DisplayCapture
             : audio && video ? PermissionKind::MicrophoneAndCamera
             : audio          ? PermissionKind::Microphone
             : video          ? PermissionKind::Camera
                              : PermissionKind::Other;
    } else if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
      kind = PermissionKind::MediaDeviceList;
    }
    const char* page = webkit_web_view_get_uri(view);
    // A view without a URI is judged as the empty address.
    const std::string page_uri = page != nullptr ? page : "";
    if (decide_permission(page_uri, kind) == PermissionDecision::Grant) {
      webkit_permission_request_allow(request);
      spdlog::debug("granted {} to {}", G_OBJECT_TYPE_NAME(request), page_uri);
    } else {
      webkit_permission_request_deny(request);
      spdlog::info("denied {} to {}", G_OBJECT_TYPE_NAME(request), page_uri);
    }
    // TRUE marks the request as handled here, so WebKit's default handling does not run.
    return TRUE;
  }

  // The main view stays on the private origin. Frames may load web pages; the
  // main frame's own loads of anything else are refused when their answer
  // arrives (the first moment WebKit tells the main frame apart). A link the
  // user clicked out of the interface goes to the desktop's browser instead.
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer data) {
    auto* self = static_cast<GtkShell*>(data);
    // A clicked https link in the main frame passes as a navigation action and sets clicked_link_;
    // its response then lands here, is ignored as not an app address, and since it equals
    // clicked_link_ it opens outside.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      // Subframes and subresources are not judged at the response stage: web pages in frames load.
      if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
      const std::string uri =
          webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
      if (is_app_address(uri)) return FALSE;
      webkit_policy_decision_ignore(decision);
      spdlog::warn("refused to move the window away from the interface to {}", uri);
      if (uri == self->clicked_link_) self->open_outside(uri);
      return TRUE;
    }

    auto* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const std::string uri =
        webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const bool clicked =
        webkit_navigation_action_is_user_gesture(action) &&
        webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
    const NavigationKind kind = classify_navigation(uri);
    // Only plain navigation actions pass; a new-window action of any kind falls through and is
    // ignored below. Any passing one that was not a user's link click clears clicked_link_.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        (kind == NavigationKind::App || kind == NavigationKind::Web)) {
      self->clicked_link_ = clicked ? uri : std::string();
      return FALSE;
    }
    // New windows, mail and telephone links, and every other scheme.
    webkit_policy_decision_ignore(decision);
    // A clicked target="_blank" https link is ignored here and opened outside; an unclicked Web or
    // External one is silently ignored.
    if (clicked && (kind == NavigationKind::Web || kind == NavigationKind::External)) {
      self->open_outside(uri);
    } else if (kind == NavigationKind::Refused) {
      spdlog::warn("refused to load {} in the window", uri);
    }
    return TRUE;
  }

  // Cleared first, so a later response for the same URI is not opened a second time.
  void open_outside(const std::string& uri) {
    clicked_link_.clear();
    if (config_.open_external) config_.open_external(uri);
  }

  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer data) {
    auto* self = static_cast<GtkShell*>(data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, self->config_.identity.product_name.c_str());
    // A version is set only when all three parts parse: "1.4.2" gives 1, 4, 2, while "1.4" leaves
    // the session without one.
    unsigned major = 0, minor = 0, micro = 0;
    if (std::sscanf(self->config_.identity.version.c_str(), "%u.%u.%u", &major, &minor, &micro) ==
        3) {
      webkit_application_info_set_version(info, static_cast<guint64>(major),
                                          static_cast<guint64>(minor), static_cast<guint64>(micro));
    }
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    // The driver gets the one existing view instead of a new one.
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), self);
    spdlog::info("automation session started");
  }

  static WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
    return static_cast<GtkShell*>(data)->view_;
  }

  // The page's process crashed or was ended for its memory: the interface is
  // loaded again where it was (its data lives on the service and in its own
  // storage), a few times a minute at most.
  static void on_web_process_terminated(WebKitWebView* view,
                                        WebKitWebProcessTerminationReason reason, gpointer data) {
    auto* self = static_cast<GtkShell*>(data);
    // Crashes and memory-limit ends are told apart; any other reason counts as ended by the host.
    const WebProcessEnd end = reason == WEBKIT_WEB_PROCESS_CRASHED ? WebProcessEnd::Crashed
                              : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                                  ? WebProcessEnd::ExceededMemoryLimit
                                  : WebProcessEnd::EndedByHost;
    // The recovery counter keeps the count and decides between ignoring the end, reloading, and
    // showing the failure page.
    switch (self->recovery_.on_end(end, WebProcessRecovery::Clock::now())) {
      case RecoveryAction::Ignore:
        break;
      case RecoveryAction::Reload:
        spdlog::warn("the window's web process {}: loading the interface again", describe(end));
        webkit_web_view_reload(view);
        break;
      case RecoveryAction::ShowFailurePage: {
        spdlog::error("the window's web process {} again: it ended too often to reload",
                      describe(end));
        // On the interface's origin, the one address the window may show.
        const std::string html(failure_page_html());
        const std::string base = std::string(kAppOrigin) + "/";
        // The failure page gets the origin as its base URI, so it is on the one origin the
        // main-frame policy check accepts.
        webkit_web_view_load_html(view, html.c_str(), base.c_str());
        break;
      }
    }
  }

  static void on_view_close(WebKitWebView*, gpointer data) {
    auto* self = static_cast<GtkShell*>(data);
    // Destroying the window runs on_window_destroyed, which ends the run loop.
    if (self->window_ != nullptr) gtk_widget_destroy(self->window_);
  }

  static gboolean on_focus_in(GtkWidget* window, GdkEvent*, gpointer) {
    gtk_window_set_urgency_hint(GTK_WINDOW(window), FALSE);
    // FALSE lets the focus event reach GTK's own handlers as well.
    return FALSE;
  }

  static void on_window_destroyed(GtkWidget*, gpointer data) {
    auto* self = static_cast<GtkShell*>(data);
    // Saved here, in the "destroy" handler, while the display is still open; clearing the pointers
    // afterwards makes posted tasks skip the window.
    self->save_window_state();
    self->window_ = nullptr;
    self->view_ = nullptr;
    if (gtk_main_level() > 0) gtk_main_quit();
  }

  // The compiled-in icon on the window (so it shows also when run from the
  // build folder), and the icon theme name an installed copy provides.
  void set_window_icons() {
    GList* icons = nullptr;
    // A PNG that fails to decode is skipped; if a loader cannot be made at all the remaining icons
    // are skipped too.
    for (const auto png : config_.icons) {
      GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
      if (!loader) break;
      const bool read =
          gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(png.data()),
                                  png.size(), nullptr) &&
          gdk_pixbuf_loader_close(loader.get(), nullptr);
      GdkPixbuf* pixbuf = read ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
      // Referenced because the pixbuf belongs to the loader, released at the end of the iteration;
      // the list's references are dropped after gtk_window_set_icon_list.
      if (pixbuf != nullptr) icons = g_list_append(icons, g_object_ref(pixbuf));
    }
    if (icons != nullptr) gtk_window_set_icon_list(GTK_WINDOW(window_), icons);
    g_list_free_full(icons, g_object_unref);
    gtk_window_set_default_icon_name(config_.identity.identifier.c_str());
  }

  // The saved place, fitted to today's monitors, before the window shows.
  void restore_window_state() {
    std::vector<Rect> work_areas;
    GdkDisplay* display = gdk_display_get_default();
    // The work areas of the monitors present now, against which placed_window_state fits the saved
    // place.
    for (int i = 0; display != nullptr && i < gdk_display_get_n_monitors(display); ++i) {
      GdkRectangle area;
      gdk_monitor_get_workarea(gdk_display_get_monitor(display, i), &area);
      work_areas.push_back(Rect{area.x, area.y, area.width, area.height});
    }
    const auto saved = config_.window_state_file.empty()
                           ? std::nullopt
                           : read_window_state(config_.window_state_file);
    // A missing file (first run) falls back to the default size quietly; only a file that exists
    // yet cannot be read is reported.
    if (!config_.window_state_file.empty() && !saved &&
        std::filesystem::exists(config_.window_state_file)) {
      spdlog::warn("the saved window state {} is unreadable; using the default size",
                   config_.window_state_file.string());
    }
    state_ = placed_window_state(saved, work_areas, config_.window.width, config_.window.height);
    gtk_window_set_default_size(GTK_WINDOW(window_), state_.width, state_.height);
    // The position is applied only when both coordinates are known; otherwise the desktop places
    // the window.
    if (state_.x && state_.y) gtk_window_move(GTK_WINDOW(window_), *state_.x, *state_.y);
    if (state_.maximized) gtk_window_maximize(GTK_WINDOW(window_));
  }

  void save_window_state() {
    // Nothing is written unless the state changed since the last restore or save, so saving on
    // close and again after gtk_main writes at most once.
    if (config_.window_state_file.empty() || !state_changed_) return;
    try {
      write_window_state(config_.window_state_file, state_);
      state_changed_ = false;
    } catch (const std::exception& error) {
      spdlog::warn("could not save the window state: {}", error.what());
    }
  }

  // The restored size and place are those of the window when neither
  // maximized nor fullscreen; maximizing only sets the flag.
  static gboolean on_configure(GtkWidget* widget, GdkEvent*, gpointer data) {
    auto* self = static_cast<GtkShell*>(data);
    GdkWindow* window = gtk_widget_get_window(widget);
    if (window == nullptr) return FALSE;
    const auto flags = gdk_window_get_state(window);
    // A maximized, fullscreen or minimized window keeps the last normal size: maximizing a
    // 1200×800 window leaves state_ at 1200×800 with maximized set by on_window_state.
    if ((flags & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN |
                  GDK_WINDOW_STATE_ICONIFIED)) != 0) {
      return FALSE;
    }
    int width = 0, height = 0, x = 0, y = 0;
    gtk_window_get_size(GTK_WINDOW(widget), &width, &height);
    gtk_window_get_position(GTK_WINDOW(widget), &x, &y);
    // Size and position in GTK's logical units, as gtk_window_set_default_size and gtk_window_move
    // take them when restoring.
    const WindowState next{width, height, x, y, self->state_.maximized};
    if (next != self->state_) {
      self->state_ = next;
      self->state_changed_ = true;
    }
    return FALSE;
  }

  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    auto* self = static_cast<GtkShell*>(data);
    // Only the maximized bit is tracked; fullscreen and minimized are never saved.
    if ((event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED) != 0) {
      self->state_.maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
      self->state_changed_ = true;
    }
    return FALSE;
  }

  static MonitorInfo monitor_info(GdkMonitor* monitor, int index) {
    // GDK reports monitor geometry in logical units; multiplying by the integer scale gives
    // physical pixels, e.g. 1280×720 at scale 2 becomes 2560×1440.
    const int scale = gdk_monitor_get_scale_factor(monitor);
    GdkRectangle area, work;
    gdk_monitor_get_geometry(monitor, &area);
    gdk_monitor_get_workarea(monitor, &work);
    const char* model = gdk_monitor_get_model(monitor);
    return MonitorInfo{
        model != nullptr && *model != '\0' ? model : "monitor " + std::to_string(index + 1),
        Rect{area.x * scale, area.y * scale, area.width * scale, area.height * scale},
        Rect{work.x * scale, work.y * scale, work.width * scale, work.height * scale},
        static_cast<double>(scale)};
  }

  WindowSnapshot snapshot() const {
    WindowSnapshot shot;
    GtkWindow* window = GTK_WINDOW(window_);
    // One scale, the window's, converts every rectangle and the cursor position below.
    const int scale = gtk_widget_get_scale_factor(window_);
    shot.scale_factor = scale;
    shot.title = gtk_window_get_title(window) != nullptr ? gtk_window_get_title(window) : "";
    shot.focused = gtk_window_is_active(window);
    shot.decorated = gtk_window_get_decorated(window);
    shot.resizable = gtk_window_get_resizable(window);
    shot.visible = gtk_widget_get_visible(window_);

    GtkSettings* settings = gtk_settings_get_default();
    gboolean prefer_dark = FALSE;
    GCharPtr theme_name;
    if (settings != nullptr) {
      gchar* name = nullptr;
      g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
                   &name, nullptr);
      theme_name.reset(name);
    }
    // Dark when the app asks for a dark theme or the theme name ends in "-dark" or ":dark", e.g.
    // "Adwaita-dark"; anything else is "light".
    const bool dark_theme =
        prefer_dark || (theme_name && (g_str_has_suffix(theme_name.get(), "-dark") ||
                                       g_str_has_suffix(theme_name.get(), ":dark")));
    shot.theme = dark_theme ? "dark" : "light";

    if (GdkWindow* gdk = gtk_widget_get_window(window_)) {
      const auto flags = gdk_window_get_state(gdk);
      shot.fullscreen = (flags & GDK_WINDOW_STATE_FULLSCREEN) != 0;
      shot.minimized = (flags & GDK_WINDOW_STATE_ICONIFIED) != 0;
      shot.maximized = (flags & GDK_WINDOW_STATE_MAXIMIZED) != 0;
      GdkRectangle frame;
      gdk_window_get_frame_extents(gdk, &frame);
      shot.outer =
          Rect{frame.x * scale, frame.y * scale, frame.width * scale, frame.height * scale};
    }
    if (GdkWindow* gdk = gtk_widget_get_window(window_)) {
      // The view's place inside the window, plus the window's place on the screen.
      int origin_x = 0, origin_y = 0, view_x = 0, view_y = 0;
      gdk_window_get_origin(gdk, &origin_x, &origin_y);
      // The window's screen origin plus the view's offset inside the window gives the view's place
      // on the screen.
      gtk_widget_translate_coordinates(GTK_WIDGET(view_), window_, 0, 0, &view_x, &view_y);
      GtkAllocation allocation;
      gtk_widget_get_allocation(GTK_WIDGET(view_), &allocation);
      shot.inner = Rect{(origin_x + view_x) * scale, (origin_y + view_y) * scale,
                        allocation.width * scale, allocation.height * scale};
    }

    GdkDisplay* display = gtk_widget_get_display(window_);
    const int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i) {
      shot.monitors.push_back(monitor_info(gdk_display_get_monitor(display, i), i));
    }
    // Maps a monitor back to its index in shot.monitors; -1 when it is not found, which leaves the
    // optional empty.
    auto index_of = [&](GdkMonitor* monitor) {
      for (int i = 0; i < count; ++i) {
        if (gdk_display_get_monitor(display, i) == monitor) return i;
      }
      return -1;
    };
    if (GdkWindow* gdk = gtk_widget_get_window(window_)) {
      const int current = index_of(gdk_display_get_monitor_at_window(display, gdk));
      if (current >= 0) shot.current_monitor = shot.monitors[static_cast<std::size_t>(current)];
    }
    // Without a monitor marked primary (a bare X server), the first one is.
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    // With no monitors at all the primary also stays empty.
    const int primary_index = primary != nullptr ? index_of(primary) : (count > 0 ? 0 : -1);
    if (primary_index >= 0) {
      shot.primary_monitor = shot.monitors[static_cast<std::size_t>(primary_index)];
    }

    if (GdkSeat* seat = gdk_display_get_default_seat(display)) {
      if (GdkDevice* pointer = gdk_seat_get_pointer(seat)) {
        int x = 0, y = 0;
        gdk_device_get_position(pointer, nullptr, &x, &y);
        // Cursor position in logical screen coordinates, scaled by the window's factor like the
        // other rectangles.
        shot.cursor_x = x * scale;
        shot.cursor_y = y * scale;
      }
    }
    return shot;
  }

  ShellConfig config_;
  WindowState state_;           // what is saved when the window closes
  // Set by the configure and window-state handlers, cleared after a successful write.
  bool state_changed_ = false;  // since it was restored or saved
  GObjectPtr<WebKitWebContext> context_;
  GObjectPtr<WebKitUserContentManager> content_;
  // Owns the scheme bindings whose addresses the web context holds as user data.
  std::vector<std::unique_ptr<SchemeBinding>> bindings_;
  GtkWidget* window_ = nullptr;    // owned by GTK (toplevel); destroyed in the destructor
  WebKitWebView* view_ = nullptr;  // owned by the window
  std::atomic<int> exit_code_{0};
  // Matched against main-frame responses in on_decide_policy; cleared by any unclicked navigation
  // and by open_outside.
  std::string clicked_link_;  // the last link the user clicked, until its answer arrives
  WebProcessRecovery recovery_;
};

}  // namespace

// Returns false instead of aborting when no display can be opened.
bool initialize_toolkit(int& argc, char**& argv) { return gtk_init_check(&argc, &argv) != FALSE; }

std::string shell_version() {
  // The version of the WebKitGTK library loaded at run time, not the headers built against.
  return "WebKitGTK " + std::to_string(webkit_get_major_version()) + "." +
         std::to_string(webkit_get_minor_version()) + "." +
         std::to_string(webkit_get_micro_version());
}

std::unique_ptr<Shell> create_shell(ShellConfig config) {
  return std::make_unique<GtkShell>(std::move(config));
}

}  // namespace orbisk
