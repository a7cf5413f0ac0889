/*
 * Forwards requests to the shell through an atomic pointer that is null until one is attached.
 * Until then, calls with a result return an error or false, and the others drop their request
 * silently.
 */
#include "shell/app.hpp"

#include "shell/app_state.hpp"

namespace tarnwick {

App::App(Runtime& runtime) : runtime_(runtime) {}
// Defaulted here, where AppState is complete, because the unique_ptr has to delete it.
App::~App() = default;

void App::register_state(std::unique_ptr<AppState> state) {
  owned_state_ = std::move(state);
  // Published last, so a thread that reads a non-null pointer finds the object already owned and
  // built.
  state_.store(owned_state_.get());
}

std::expected<void, std::string> App::emit(std::string_view event, const nlohmann::ordered_json& payload) {
  auto* shell = shell_.load();
  if (!shell) return std::unexpected(std::string("the application window is not ready"));
  // Invalid UTF-8 in a string becomes U+FFFD here instead of making dump throw.
  return shell->emit(event, payload.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

void App::request_exit(int code) {
  if (auto* shell = shell_.load()) shell->request_exit(code);
}

bool App::main_window_minimised() const {
  auto* shell = shell_.load();
  return shell && shell->main_window_minimised();
}

std::expected<platform::desktop::Monitors, std::string> App::monitors(std::string_view window) {
  auto* shell = shell_.load();
  if (!shell) return std::unexpected(std::string("the application window is not ready"));
  return shell->monitors(window);
}

void App::raise_main_window() {
  if (auto* shell = shell_.load()) shell->raise_main_window();
}

void App::post_main(std::function<void()> work) {
  if (auto* shell = shell_.load()) shell->post(std::move(work));
}

}  // namespace tarnwick
