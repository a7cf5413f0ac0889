#include "platform/desktop/shell.hpp"

#include "platform/desktop/page_reloads.hpp"
#include "platform/env.hpp"
#include "platform/text.hpp"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace platform::desktop {
namespace {

constexpr const char* kChannelName = "tarnwick";  // window.webkit.messageHandlers.tarnwick
constexpr const char* kAssetHost = "localhost";
constexpr const char* kWebDataFolder = "webview";
constexpr guint kViewJoinLongestMs = 2000;
constexpr std::size_t kPageReloadsPerSpan = 3;
constexpr auto kPageReloadSpan = std::chrono::minutes(1);
// A download's longest end after its cancel: 5 s for the Steam helper's
// answer, then up to 10 s for it to quit.
constexpr auto kPageSettledLongest = std::chrono::seconds(15);
constexpr guint kPageSettledPollMs = 100;

bool valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
              c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// JSON.stringify, except that a value JSON cannot hold is marked by kind
// (see kNotJsonMember) instead of turning into null or vanishing, and that a
// value with no JSON form at all (a member that refers to itself) gives null
// instead of throwing.
constexpr const char* kArgumentsToJson = R"js((function (args) {
  const mark = (kind) => ({ "\u0000not-json": kind });
  try {
    return JSON.stringify(args, function (key, value) {
      if (typeof value === "bigint") return mark("bigint");
      if (typeof value === "number" && !Number.isFinite(value)) return mark("non-finite");
      if (value === undefined) return mark("undefined");
      return value;
    });
  } catch (e) {
    return null;
  }
}))js";
constexpr const char* kArgumentsToJsonKey = "tarnwick-arguments-to-json";

// The arguments' JSON text, or an empty text when they have no JSON form.
std::string arguments_json(JSCValue* args) {
  JSCContext* ctx = jsc_value_get_context(args);
  auto* convert = static_cast<JSCValue*>(g_object_get_data(G_OBJECT(ctx), kArgumentsToJsonKey));
  if (!convert) {
    convert = jsc_context_evaluate(ctx, kArgumentsToJson, -1);
    g_object_set_data_full(G_OBJECT(ctx), kArgumentsToJsonKey, convert, g_object_unref);
  }
  std::string json;
  if (JSCValue* text = jsc_value_function_call(convert, JSC_TYPE_VALUE, args, G_TYPE_NONE)) {
    if (jsc_value_is_string(text)) {
      char* s = jsc_value_to_string(text);
      json = s;
      g_free(s);
    }
    g_object_unref(text);
  }
  jsc_context_clear_exception(ctx);
  return json;
}

class GtkShell;

// One pending answer to the page. WebKit objects are only touched on the main
// thread; the answer may come from any thread.
class ScriptReply final : public CommandReply {
 public:
  ScriptReply(GtkShell* shell, WebKitScriptMessageReply* reply, JSCContext* ctx)
      : shell_(shell), reply_(webkit_script_message_reply_ref(reply)), ctx_(JSC_CONTEXT(g_object_ref(ctx))) {}
  ~ScriptReply() override;

  void value(std::string json) override {
    finish([json = std::move(json)](WebKitScriptMessageReply* r, JSCContext* ctx) {
      std::string wrapped = "{\"v\":" + json + "}";
      JSCValue* v = jsc_value_new_from_json(ctx, wrapped.c_str());
      if (!v) {
        webkit_script_message_reply_return_error_message(r, "the answer is not valid JSON");
        return;
      }
      webkit_script_message_reply_return_value(r, v);
      g_object_unref(v);
    });
  }
  void bytes(std::string data) override {
    // UTF-8 text (every JSON document) crosses as a string, member "t". Binary
    // values lose their bytes on the way to the web process, so other bytes
    // travel as base64 text, member "b64", which the page turns back into
    // bytes; for a large document that detour costs both processes far more
    // than the string. Checked here, off the event loop when the answer comes
    // from a worker.
    const bool text = is_valid_utf8(data);
    finish([data = std::move(data), text](WebKitScriptMessageReply* r, JSCContext* ctx) {
      JSCValue* value = nullptr;
      if (text) {
        GBytes* bytes = g_bytes_new_static(data.data(), data.size());
        value = jsc_value_new_string_from_bytes(ctx, bytes);
        g_bytes_unref(bytes);
      } else {
        gchar* b64 = g_base64_encode(reinterpret_cast<const guchar*>(data.data()), data.size());
        value = jsc_value_new_string(ctx, b64);
        g_free(b64);
      }
      JSCValue* obj = jsc_value_new_object(ctx, nullptr, nullptr);
      jsc_value_object_set_property(obj, text ? "t" : "b64", value);
      webkit_script_message_reply_return_value(r, obj);
      g_object_unref(value);
      g_object_unref(obj);
    });
  }
  void error(std::string text) override {
    finish([text = std::move(text)](WebKitScriptMessageReply* r, JSCContext*) {
      webkit_script_message_reply_return_error_message(r, text.c_str());
    });
  }

 private:
  template <typename F>
  void finish(F&& f);

  GtkShell* shell_;
  WebKitScriptMessageReply* reply_;
  JSCContext* ctx_;
  std::atomic<bool> answered_{false};
};

class GtkShell final : public Shell {
 public:
  GtkShell(ShellOptions options, ShellHooks hooks) : options_(std::move(options)), hooks_(std::move(hooks)) {
    origin_ = options_.asset_scheme + "://" + kAssetHost;
    main_thread_ = std::this_thread::get_id();
  }

  bool on_main_thread() const { return std::this_thread::get_id() == main_thread_; }
  int exit_code() const { return exit_code_; }
  bool ran_ready() const { return ran_ready_; }

  int run(int argc, char** argv) {
    GApplicationFlags flags = G_APPLICATION_HANDLES_COMMAND_LINE;
    app_ = make_application(flags);
    if (options_.automation) {
      // An automation start serves its own driver: when another instance runs,
      // it stands alone instead of handing over.
      GError* err = nullptr;
      if (g_application_register(G_APPLICATION(app_), nullptr, &err) &&
          g_application_get_is_remote(G_APPLICATION(app_))) {
        g_object_unref(app_);
        app_ = make_application(GApplicationFlags(flags | G_APPLICATION_NON_UNIQUE));
      }
      g_clear_error(&err);
    }
    int status = g_application_run(G_APPLICATION(app_), argc, argv);
    if (!primary_) return status;
    if (hooks_.exit) hooks_.exit();
    return exit_code_;
  }

  GtkApplication* make_application(GApplicationFlags flags) {
    GtkApplication* app = gtk_application_new(options_.app_id.c_str(), flags);
    g_signal_connect(app, "startup", G_CALLBACK(+[](GApplication*, gpointer self) {
                       static_cast<GtkShell*>(self)->on_startup();
                     }),
                     this);
    g_signal_connect(app, "command-line", G_CALLBACK(+[](GApplication*, GApplicationCommandLine* cl, gpointer self) {
                       return static_cast<GtkShell*>(self)->on_command_line(cl);
                     }),
                     this);
    return app;
  }

  // ---- Shell ----
  std::expected<void, std::string> create_window(const WindowSpec& spec) override {
    if (window_) return std::unexpected(std::string("window \"") + spec.label + "\" already exists");
    if (!view_) return std::unexpected(std::string("the web view could not be created"));
    window_label_ = spec.label;
    window_ = gtk_application_window_new(app_);
    gtk_window_set_title(GTK_WINDOW(window_), spec.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window_), spec.width, spec.height);
    gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
    GdkGeometry geometry{};
    geometry.min_width = spec.min_width;
    geometry.min_height = spec.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &geometry, GDK_HINT_MIN_SIZE);

    // The window and the view show the background colour until the page paints.
    char css[128];
    std::snprintf(css, sizeof css, "window { background-color: #%02x%02x%02x; }", spec.background.r,
                  spec.background.g, spec.background.b);
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css, -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(window_), GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
    GdkRGBA bg{spec.background.r / 255.0, spec.background.g / 255.0, spec.background.b / 255.0,
               spec.background.a / 255.0};
    webkit_web_view_set_background_color(view_, &bg);

    g_signal_connect(window_, "window-state-event", G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* ev, gpointer self) {
                       static_cast<GtkShell*>(self)->minimised_.store(
                           (ev->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0);
                       return FALSE;
                     }),
                     this);
    g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                       auto* s = static_cast<GtkShell*>(self);
                       s->window_ = nullptr;
                       s->minimised_.store(false);
                     }),
                     this);

    if (spec.page != loading_page_) {
      loading_page_ = spec.page;
      load_page();
    }
    // The view joins the window once its page has committed (or failed, or after a while at
    // the latest); until then the window shows its background colour. A view on screen before
    // its web process is up gets that process's empty first document painted, and taking in
    // and drawing that frame keeps this thread from the page's own load for tens of
    // milliseconds.
    gtk_widget_show_all(window_);
    if (page_committed_) join_view();
    else g_timeout_add(kViewJoinLongestMs, +[](gpointer self) {
      static_cast<GtkShell*>(self)->join_view();
      return G_SOURCE_REMOVE;
    }, this);
    return {};
  }

  void set_window_icon(std::span<const std::string_view> pngs) override {
    if (!window_) return;
    GList* icons = nullptr;
    for (auto png : pngs) {
      GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
      if (!loader) continue;
      bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr) &&
                gdk_pixbuf_loader_close(loader, nullptr);
      if (ok) {
        if (GdkPixbuf* pb = gdk_pixbuf_loader_get_pixbuf(loader)) icons = g_list_append(icons, g_object_ref(pb));
      } else {
        gdk_pixbuf_loader_close(loader, nullptr);
      }
      g_object_unref(loader);
    }
    if (icons) gtk_window_set_icon_list(GTK_WINDOW(window_), icons);
    g_list_free_full(icons, g_object_unref);
  }

  std::expected<void, std::string> emit(std::string_view name, std::string payload_json) override {
    if (!valid_event_name(name))
      return std::unexpected("invalid event name \"" + std::string(name) + "\"");
    std::string script = "window.__tarnwickEvent&&window.__tarnwickEvent(\"" + std::string(name) + "\"," +
                         payload_json + ");";
    post([this, script = std::move(script)] {
      if (!view_ || !showing_own_page()) return;
      webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                          nullptr, nullptr, nullptr, nullptr);
    });
    return {};
  }

  void post(std::function<void()> work) override {
    bool wake = false;
    {
      std::lock_guard lock(queue_mutex_);
      queue_.push_back(std::move(work));
      if (!wake_pending_) wake = wake_pending_ = true;
    }
    if (wake) g_idle_add_full(G_PRIORITY_DEFAULT, &GtkShell::drain, this, nullptr);
  }

  void request_exit(int code) override {
    post([this, code] {
      exit_code_ = code;
      if (window_) gtk_widget_destroy(window_);
      g_application_quit(G_APPLICATION(app_));
    });
  }

  bool main_window_minimised() const override { return minimised_.load(); }

  // GTK 3 has one display for all windows, so every label asks the same one.
  std::expected<Monitors, std::string> monitors(std::string_view) override { return query_monitors(); }

  void raise_main_window() override {
    if (!window_) return;
    gtk_window_deiconify(GTK_WINDOW(window_));
    gtk_widget_show(window_);
    gtk_window_present(GTK_WINDOW(window_));
  }

  // ---- internals ----
  bool showing_own_page() const {
    const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
    return uri && is_own_uri(uri);
  }
  bool is_own_uri(std::string_view uri) const {
    return uri.starts_with(origin_) && (uri.size() == origin_.size() || uri[origin_.size()] == '/');
  }

 private:
  void load_page() {
    const std::string uri = origin_ + loading_page_;
    webkit_web_view_load_uri(view_, uri.c_str());
  }

  void join_view() {
    if (!window_ || gtk_widget_get_parent(GTK_WIDGET(view_))) return;
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk_widget_show(GTK_WIDGET(view_));
  }

  void on_page_committed() {
    page_committed_ = true;
    join_view();
  }

  // A load of the application's own page has committed: the calls from now on
  // are that load's. Its scripts run only after the commit, so none of its
  // calls counts as an earlier page's, and a late call of a lost page still
  // counts as that page's.
  void on_page_load_committed() {
    if (showing_own_page()) ++page_load_;
    on_page_committed();
  }

  // Without its web process the window would stay on its background colour, or on the last
  // frame, and answer nothing: the page is loaded again in a new one.
  void on_web_process_ended(WebKitWebProcessTerminationReason reason) {
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
    const char* what = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "went over its memory limit" : "crashed";
    const bool again = page_reloads_.take(PageReloads::Clock::now());
    if (hooks_.page_ended) hooks_.page_ended(page_load_, what, again);
    if (again) load_page_once_settled();
  }

  // The page is loaded again once what the lost one started has ended: a new page that met
  // it would know nothing of it, and could neither follow it nor stop it.
  void load_page_once_settled() {
    if (reload_waiting_) return;
    reload_asked_ = PageReloads::Clock::now();
    if (reload_due_now()) {
      load_page();
      return;
    }
    reload_waiting_ = true;
    g_timeout_add(kPageSettledPollMs, +[](gpointer self_ptr) -> gboolean {
      auto* self = static_cast<GtkShell*>(self_ptr);
      if (!self->reload_due_now()) return G_SOURCE_CONTINUE;
      self->reload_waiting_ = false;
      self->load_page();
      return G_SOURCE_REMOVE;
    }, this);
  }

  bool reload_due_now() {
    const bool settled = !hooks_.page_settled || hooks_.page_settled();
    return reload_due(settled, PageReloads::Clock::now() - reload_asked_, kPageSettledLongest);
  }

  static gboolean drain(gpointer self_ptr) {
    auto* self = static_cast<GtkShell*>(self_ptr);
    std::deque<std::function<void()>> work;
    {
      std::lock_guard lock(self->queue_mutex_);
      work.swap(self->queue_);
      self->wake_pending_ = false;
    }
    for (auto& w : work) w();
    return G_SOURCE_REMOVE;
  }

  void on_startup() {
    primary_ = true;
    g_set_application_name(options_.program_name.c_str());
    // A <select>'s list is a GTK widget of this process, drawn with its theme; the page's
    // own colour scheme does not reach it.
    if (options_.dark) g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
    // The web context and view are made before the setup step so that the
    // web process starts while the application state is being built.
    std::string data = std::string(g_get_user_data_dir()) + "/" + options_.app_id + "/" + kWebDataFolder;
    std::string cache = std::string(g_get_user_cache_dir()) + "/" + options_.app_id;
    WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    context_ = webkit_web_context_new_with_website_data_manager(data_manager);
    g_object_unref(data_manager);
    webkit_web_context_register_uri_scheme(context_, options_.asset_scheme.c_str(), &GtkShell::on_asset_request, this,
                                           nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
    webkit_security_manager_register_uri_scheme_as_secure(security, options_.asset_scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, options_.asset_scheme.c_str());
    if (options_.automation) {
      webkit_web_context_set_automation_allowed(context_, TRUE);
      g_signal_connect(context_, "automation-started",
                       G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
                         static_cast<GtkShell*>(self)->on_automation_started(session);
                       }),
                       this);
    }

    content_ = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(content_, kChannelName, nullptr);
    g_signal_connect(content_, (std::string("script-message-with-reply-received::") + kChannelName).c_str(),
                     G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* msg, WebKitScriptMessageReply* reply,
                                    gpointer self) -> gboolean {
                       static_cast<GtkShell*>(self)->on_script_message(msg, reply);
                       return TRUE;
                     }),
                     this);

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    // The page is flat: no video, no WebGL, no 3D. Composited with GL it costs a GL context,
    // shaders and layer textures, which on a software GL (no GPU, a remote or virtual
    // display) doubles the web process's memory and holds the first full frame for hundreds
    // of milliseconds; drawn directly it looks the same. A start for automation keeps GL:
    // WebKitWebDriver's screenshot waits for a composited frame and never answers without one.
    if (!options_.automation)
      webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                         content_, "settings", settings, "is-controlled-by-automation",
                                         options_.automation ? TRUE : FALSE, nullptr));
    g_object_unref(settings);
    g_object_ref_sink(view_);
    // WebKit changes its tooltip only when the pointer moves: over an element that went away
    // under a still pointer its tooltip stayed on screen. Stopping the query before WebKit's
    // own handler answers it (with no tooltip) keeps GTK from showing one at all.
    if (options_.page_tooltips)
      g_signal_connect(view_, "query-tooltip", G_CALLBACK(+[](GtkWidget* view, gint, gint, gboolean, GtkTooltip*, gpointer) {
                         g_signal_stop_emission_by_name(view, "query-tooltip");
                         return FALSE;
                       }),
                       nullptr);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* d,
                                                            WebKitPolicyDecisionType type, gpointer self) {
                       return static_cast<GtkShell*>(self)->on_decide_policy(d, type);
                     }),
                     this);
    g_signal_connect(view_, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) {
                       return static_cast<GtkWidget*>(nullptr);
                     }),
                     nullptr);
    g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                       if (event == WEBKIT_LOAD_COMMITTED) static_cast<GtkShell*>(self)->on_page_load_committed();
                     }),
                     this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, const char*, GError*,
                                                          gpointer self) {
                       static_cast<GtkShell*>(self)->on_page_committed();
                       return FALSE;
                     }),
                     this);
    g_signal_connect(view_, "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
                       static_cast<GtkShell*>(self)->on_web_process_ended(reason);
                     }),
                     this);
    if (!options_.first_page.empty()) {
      loading_page_ = options_.first_page;
      load_page();
    }
    g_signal_connect(view_, "close", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
                       auto* s = static_cast<GtkShell*>(self);
                       if (s->window_) gtk_widget_destroy(s->window_);
                     }),
                     this);
  }

  int on_command_line(GApplicationCommandLine* cl) {
    int argc = 0;
    gchar** raw = g_application_command_line_get_arguments(cl, &argc);
    std::vector<std::string> args(raw, raw + argc);
    g_strfreev(raw);
    if (g_application_command_line_get_is_remote(cl)) {
      const gchar* cwd = g_application_command_line_get_cwd(cl);
      if (hooks_.second_instance) hooks_.second_instance(std::move(args), cwd ? cwd : "");
      return 0;
    }
    if (ran_ready_) return 0;
    ran_ready_ = true;
    auto ready = hooks_.ready ? hooks_.ready(*this, std::move(args)) : std::expected<void, std::string>{};
    if (!ready) {
      std::fprintf(stderr, "Failed to setup app: %s\n", ready.error().c_str());
      std::fflush(stderr);
      exit_code_ = 101;
      if (window_) gtk_widget_destroy(window_);
      g_application_quit(G_APPLICATION(app_));
    }
    return 0;
  }

  void on_automation_started(WebKitAutomationSession* session) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, options_.program_name.c_str());
    unsigned major = 0, minor = 0, micro = 0;
    std::sscanf(options_.program_version.c_str(), "%u.%u.%u", &major, &minor, &micro);
    webkit_application_info_set_version(info, major, minor, micro);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer self) {
                       return static_cast<GtkShell*>(self)->view_;
                     }),
                     this);
  }

  gboolean on_decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
    switch (type) {
      case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
        auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
        WebKitURIRequest* req = webkit_navigation_action_get_request(webkit_navigation_policy_decision_get_navigation_action(nav));
        const char* uri = webkit_uri_request_get_uri(req);
        if (uri && is_own_uri(uri)) webkit_policy_decision_use(decision);
        else webkit_policy_decision_ignore(decision);  // links open only through the open_link command
        return TRUE;
      }
      case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
        webkit_policy_decision_ignore(decision);
        return TRUE;
      default:
        return FALSE;
    }
  }

  void on_script_message(JSCValue* msg, WebKitScriptMessageReply* reply) {
    auto answer = std::make_shared<ScriptReply>(this, reply, jsc_value_get_context(msg));
    // Only the application's own page in window "main" may call commands.
    if (!showing_own_page()) {
      answer->error("commands are only accepted from the application's own page");
      return;
    }
    std::string name;
    std::string args = "{}";
    if (jsc_value_is_object(msg)) {
      JSCValue* cmd = jsc_value_object_get_property(msg, "cmd");
      if (jsc_value_is_string(cmd)) {
        char* s = jsc_value_to_string(cmd);
        name = s;
        g_free(s);
      }
      g_object_unref(cmd);
      // No member at all means no arguments; one that is there but
      // undefined (a BigInt on its way out of the page) is not an object.
      if (jsc_value_object_has_property(msg, "args")) {
        JSCValue* a = jsc_value_object_get_property(msg, "args");
        args = arguments_json(a);
        g_object_unref(a);
      }
    }
    if (name.empty()) {
      answer->error("a command call needs the text member \"cmd\"");
      return;
    }
    CommandCall call{name, std::move(args), window_label_, answer, page_load_};
    if (!hooks_.command || !hooks_.command(std::move(call)))
      answer->error("command " + name + " not found");
  }

  static void on_asset_request(WebKitURISchemeRequest* request, gpointer self_ptr) {
    auto* self = static_cast<GtkShell*>(self_ptr);
    const char* path = webkit_uri_scheme_request_get_path(request);
    auto found = self->hooks_.asset ? self->hooks_.asset(path ? path : "/")
                                    : std::expected<AssetResponse, std::string>(std::unexpected("no assets"));
    if (!found) {
      GError* err = g_error_new_literal(g_quark_from_static_string("tarnwick-assets"), 404, found.error().c_str());
      webkit_uri_scheme_request_finish_error(request, err);
      g_error_free(err);
      return;
    }
    auto* body = new std::string(std::move(found->body));
    GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                               +[](gpointer p) { delete static_cast<std::string*>(p); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    webkit_uri_scheme_response_set_content_type(response, found->content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    if (!found->security_policy.empty())
      soup_message_headers_append(headers, "Content-Security-Policy", found->security_policy.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  }

  ShellOptions options_;
  ShellHooks hooks_;
  std::string origin_;
  std::thread::id main_thread_;
  GtkApplication* app_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GtkWidget* window_ = nullptr;
  std::string window_label_;
  std::string loading_page_;
  std::atomic<bool> minimised_{false};
  std::mutex queue_mutex_;
  std::deque<std::function<void()>> queue_;
  bool wake_pending_ = false;
  bool primary_ = false;
  bool ran_ready_ = false;
  bool page_committed_ = false;
  std::uint64_t page_load_ = 0;  // the loads of the own page committed so far
  PageReloads page_reloads_{kPageReloadsPerSpan, kPageReloadSpan};
  bool reload_waiting_ = false;
  PageReloads::Clock::time_point reload_asked_;
  int exit_code_ = 0;
};

template <typename F>
void ScriptReply::finish(F&& f) {
  if (answered_.exchange(true)) return;
  auto run = [reply = reply_, ctx = ctx_, f = std::forward<F>(f)] { f(reply, ctx); };
  if (shell_->on_main_thread()) run();
  else shell_->post(std::move(run));
}

ScriptReply::~ScriptReply() {
  if (!answered_.load()) error("the command ended without an answer");
  // Always queued, even on the main thread: an answer given on another thread
  // may still wait in the queue, and releasing the reply before it would make
  // WebKit answer the page with undefined.
  shell_->post([reply = reply_, ctx = ctx_] {
    webkit_script_message_reply_unref(reply);
    g_object_unref(ctx);
  });
}

}  // namespace

// The web engine's processes start with the C library's malloc in place of
// the engine's own allocator ("Malloc"), backed by transparent huge pages
// where the system offers them on request ("glibc.malloc.hugetlb"). The first
// list and the first frames then fault in a few large pages instead of
// thousands of small ones, which took a good part of the page's start on a
// virtual machine. At most four malloc arenas ("glibc.malloc.arena_max"):
// with glibc's default (eight per core) the web process kept growing while
// the list ran, by 11 MB over 20 minutes; one or two took back most of the
// start's gain, the engine's threads then waiting on each other's
// allocations. A value the user has set is kept. The engine starts its
// processes with this process's environment, so the variables are set here
// for the whole run, from the program's first step: set around the first
// load, they were added while the toolkit's font loader read the environment
// on a thread of its own, and now and then that crashed the program. So its
// network process starts with them as well as its web process. This
// process's own share of the engine keeps the engine's allocator: the engine
// reads "Malloc" once, while its library is being loaded, before this step
// (and the tunables count only from a program's start). Programs it starts
// itself (the game, the Steam helper, the file manager) never see them.
void prepare_web_engine_environment() {
  set_env_kept_here({{"Malloc", "1"}, {"GLIBC_TUNABLES", "glibc.malloc.hugetlb=1:glibc.malloc.arena_max=4"}});
}

int run_shell(const ShellOptions& options, ShellHooks hooks, int argc, char** argv) {
  // The shell lives as long as the process: background threads may still
  // post to it while the process ends.
  auto* shell = new GtkShell(options, std::move(hooks));
  return shell->run(argc, argv);
}

}  // namespace platform::desktop
