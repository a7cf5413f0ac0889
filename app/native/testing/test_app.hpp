#pragma once
#include <cstdlib>
// An application handle wired to a fake shell, with a fresh application state.
#include <filesystem>
#include <memory>

#include "shell/app.hpp"
#include "shell/app_state.hpp"
#include "shell/dispatch.hpp"
#include "testing/fake_shell.hpp"

namespace tarnwick::testing {

struct TestApp {
  explicit TestApp(bool with_state = true, std::filesystem::path cache = "/nonexistent/tarnwick-test/cache") {
    // Commands that reach the backend must never leave this machine: a
    // closed loopback port answers at once.
    ::setenv("TARNWICK_BACKEND_URL", "http://127.0.0.1:1", 1);
    ::setenv("TARNWICK_STEAM_WEB_API_URL", "http://127.0.0.1:1", 1);
    app.attach_shell(&shell);
    if (with_state)
      app.register_state(std::make_unique<AppState>(cache, std::make_shared<StartupTimer>(), live::LiveState::make(),
                                                    mods::DetailsFetcher{}));
  }

  // Calls a command as the page would; waits for the answer (kind, text).
  std::pair<std::string, std::string> call(const std::string& name, const std::string& args = "{}") {
    auto reply = std::make_shared<FakeReply>();
    if (!dispatch_command(app, {name, args, "main", reply})) return {"unknown", ""};
    return reply->wait();
  }

  Runtime runtime{2};
  FakeShell shell;
  App app{runtime};
};

}  // namespace tarnwick::testing
