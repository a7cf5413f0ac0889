#pragma once
// The application handle: the one shareable reference to the running
// application. Through it code on any thread reaches the application state,
// the two pending records, event emission, window "main" and the exit request.
#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/runtime.hpp"
#include "owner/pending.hpp"
#include "platform/desktop/shell.hpp"
#include "update/pending.hpp"

namespace tarnwick {

struct AppState;

class App {
 public:
  explicit App(Runtime& runtime);
  ~App();

  // The shell, once its event loop is ready (main thread, before anything else).
  void attach_shell(platform::desktop::Shell* shell) { shell_.store(shell); }

  // The application state: null until the setup step has registered it. It
  // is registered once and lives as long as the process.
  AppState* state() const { return state_.load(); }
  void register_state(std::unique_ptr<AppState> state);

  update::Pending& update_pending() { return update_pending_; }
  owner::Pending& owner_pending() { return owner_pending_; }
  Runtime& runtime() { return runtime_; }

  // Any thread. Serialises the payload and hands it to the shell; events of
  // one emitter reach the page in emit order.
  std::expected<void, std::string> emit(std::string_view event, const nlohmann::ordered_json& payload);
  // Any thread.
  void request_exit(int code);
  bool main_window_minimised() const;
  // Main thread: the screens of the display that shows `window`.
  std::expected<platform::desktop::Monitors, std::string> monitors(std::string_view window);
  // Main thread.
  void raise_main_window();
  // Any thread: runs `work` on the main thread.
  void post_main(std::function<void()> work);

 private:
  Runtime& runtime_;
  std::atomic<platform::desktop::Shell*> shell_{nullptr};
  std::atomic<AppState*> state_{nullptr};
  std::unique_ptr<AppState> owned_state_;
  update::Pending update_pending_;
  owner::Pending owner_pending_;
};

}  // namespace tarnwick
