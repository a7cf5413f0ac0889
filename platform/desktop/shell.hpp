#pragma once
// The desktop shell: one GTK application that owns the window "main", its
// web view and the event loop. The program hands it hooks; the shell calls
// them on the event-loop (main) thread. Everything on `Shell` marked "any
// thread" may be called from workers: it is marshalled to the main thread.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop/monitors.hpp"

namespace platform::desktop {

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

struct WindowSpec {
  std::string label;
  std::string title;
  int width = 0, height = 0;
  int min_width = 0, min_height = 0;
  Rgba background;
  std::string page;  // path of the first page on the asset scheme, e.g. "/"
};

// What the asset scheme answers for one request path.
struct AssetResponse {
  std::string body;
  std::string content_type;
  std::string security_policy;  // empty: no policy header
};

// The answer channel of one command call: exactly one of the three, from any
// thread; later calls are ignored. Answers for a page that has gone are dropped.
class CommandReply {
 public:
  virtual ~CommandReply() = default;
  virtual void value(std::string json) = 0;   // a JSON value as text
  virtual void bytes(std::string data) = 0;   // raw bytes, handed to the page unchanged
  virtual void error(std::string text) = 0;   // the page's promise rejects with the text
};

// JSON has no form for some values a page can send. Such a value arrives in
// a call's arguments as an object whose only member is this key, with the
// value's kind as text ("bigint", "non-finite", "undefined", and from the
// page's channel module also "function" and "symbol"), so that the argument
// readers refuse it by name instead of taking it for null or for a missing
// member. WebKit hands a BigInt over as undefined, so only the page itself
// can tell the two apart.
inline constexpr std::string_view kNotJsonMember{"\0not-json", 9};

struct CommandCall {
  std::string name;
  // The arguments as JSON text ("{}" when the page sent none). Empty when the
  // page's value has no JSON form at all (it refers to itself, or is nested
  // too deeply): the dispatcher refuses such a call.
  std::string args_json;
  std::string window;  // label of the calling window
  std::shared_ptr<CommandReply> reply;
  // Which load of the window's page sent it: the shell counts the loads of
  // the application's own page that commit, from 1. A call that arrives
  // after its page's process was lost, before the next load commits, still
  // counts as the lost page's. 0: no load of the page sent it.
  std::uint64_t page = 0;
};

class Shell;

struct ShellHooks {
  // Answers the page's requests on the asset scheme (main thread).
  std::function<std::expected<AssetResponse, std::string>(std::string_view path)> asset;
  // Every command call; false means the name is unknown.
  std::function<bool(CommandCall)> command;
  // The first start, once the event loop is ready: the program's own argv.
  std::function<std::expected<void, std::string>(Shell&, std::vector<std::string> argv)> ready;
  // A later start of the program handed over its argv and working directory.
  std::function<void(std::vector<std::string> argv, std::string cwd)> second_instance;
  // Once, after the event loop has ended.
  std::function<void()> exit;
  // The page's web process ended by itself (it crashed, or went over its memory
  // limit): which load of the page was lost (CommandCall::page), what
  // happened, in words, and whether the shell loads the page again, which it
  // does up to three times a minute (main thread). Commands the lost page sent
  // are still answered, into nothing; the program stops here the Steam job
  // that page had asked for, and refuses the ones its calls still ask for.
  std::function<void(std::uint64_t page, std::string_view what, bool loaded_again)> page_ended;
  // Whether what the lost page had started has ended. The shell asks before it
  // loads the page again, every tenth of a second without holding up the event
  // loop, and loads it once this answers true, or after 15 s at the latest
  // (main thread). Without it the page is loaded again at once.
  std::function<bool()> page_settled;
};

struct ShellOptions {
  std::string app_id;        // also the single-instance name on the session bus
  std::string asset_scheme;  // the scheme the page is served on
  // Started by WebKitWebDriver: allow automation, never hand over to a
  // running instance.
  bool automation = false;
  // The page window "main" will show. Its web process starts loading it when
  // the event loop comes up, before the window exists; no command or asset
  // request is served before the ready hook has run.
  std::string first_page;
  std::string program_name;     // reported to the automation session
  std::string program_version;
  // The page is drawn dark: what the toolkit draws for it (a dropdown's list)
  // takes the theme's dark variant. Only this process's settings change, never
  // the desktop's.
  bool dark = false;
  // The page draws its own tooltips: the view's are never shown.
  bool page_tooltips = false;
};

class Shell {
 public:
  virtual ~Shell() = default;
  // Main thread. Creates the window and its web view and starts loading the page.
  virtual std::expected<void, std::string> create_window(const WindowSpec& spec) = 0;
  // Main thread. PNG pictures of several sizes; a picture that cannot be decoded is skipped.
  virtual void set_window_icon(std::span<const std::string_view> pngs) = 0;
  // Any thread. Delivers (name, payload) to the page's listeners, in call
  // order. Payload is JSON text.
  virtual std::expected<void, std::string> emit(std::string_view name, std::string payload_json) = 0;
  // Any thread. Runs `work` on the main thread, in call order.
  virtual void post(std::function<void()> work) = 0;
  // Any thread. Ends the event loop; the process ends with `code`.
  virtual void request_exit(int code) = 0;
  // Any thread. Whether window "main" is minimised (false while there is none).
  virtual bool main_window_minimised() const = 0;
  // Main thread. Un-minimises, shows and focuses window "main" when it exists.
  virtual void raise_main_window() = 0;
  // Main thread. The screens of the display that shows the window labelled
  // `window` (see monitors.hpp).
  virtual std::expected<Monitors, std::string> monitors(std::string_view window) = 0;
};

// Sets what the web engine's processes are to start with. The program's
// first step, before any thread runs (set_env_kept_here).
void prepare_web_engine_environment();

// Builds the shell and runs its event loop. A second start hands its argv to
// the running instance and returns its status. Returns the exit code.
int run_shell(const ShellOptions& options, ShellHooks hooks, int argc, char** argv);

}  // namespace platform::desktop
