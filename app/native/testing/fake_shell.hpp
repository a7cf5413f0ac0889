/*
 * Lets application code run in a test without a window. FakeShell keeps emitted events and exit
 * codes in lists the test reads afterwards, and FakeReply lets the test block until a command has
 * been answered. Each guards its records with a mutex of its own, so calls may come from other
 * threads than the test's.
 */
#pragma once
// A stand-in for the desktop shell: records what the application asks of it.
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/desktop/shell.hpp"

namespace tarnwick::testing {

class FakeShell : public platform::desktop::Shell {
 public:
  std::expected<void, std::string> create_window(const platform::desktop::WindowSpec&) override { return {}; }
  void set_window_icon(std::span<const std::string_view>) override {}
  std::expected<void, std::string> emit(std::string_view name, std::string payload) override {
    std::lock_guard lock(mutex);
    emitted.emplace_back(std::string(name), std::move(payload));
    return {};
  }
  // Runs the work at once on the calling thread, with the mutex free, so the work may itself call
  // emit or request_exit.
  void post(std::function<void()> work) override { work(); }
  void request_exit(int code) override {
    std::lock_guard lock(mutex);
    exit_requests.push_back(code);
  }
  bool main_window_minimised() const override { return false; }
  void raise_main_window() override {
    std::lock_guard lock(mutex);
    // Recorded among the events, so a test can see where the raise fell between them.
    emitted.emplace_back("<raise>", "");
  }

  std::expected<platform::desktop::Monitors, std::string> monitors(std::string_view) override { return screens; }

  // Answers a copy, which the test can walk while other threads go on emitting.
  std::vector<std::pair<std::string, std::string>> events() {
    std::lock_guard lock(mutex);
    return emitted;
  }

  // Not recursive: a test that holds it to read the lists directly must not call events()
  // meanwhile.
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> emitted;
  std::vector<int> exit_requests;
  // What the windowing layer reports: one 1920 x 1080 screen unless a test says otherwise.
  std::expected<platform::desktop::Monitors, std::string> screens =
      platform::desktop::Monitors{platform::desktop::MonitorArea{0, 0, 1920, 1080},
                                  {platform::desktop::MonitorArea{0, 0, 1920, 1080}}};
};

// An answer channel that keeps the one answer it gets.
class FakeReply : public platform::desktop::CommandReply {
 public:
  void value(std::string json) override { set("value", std::move(json)); }
  void bytes(std::string data) override { set("bytes", std::move(data)); }
  void error(std::string text) override { set("error", std::move(text)); }

  // Waits for the answer: (kind, text).
  std::pair<std::string, std::string> wait() {
    std::unique_lock lock(mutex_);
    // The condition also covers an answer that came before the wait began.
    cv_.wait(lock, [&] { return answers_ > 0; });
    return {kind_, text_};
  }
  int answers() {
    std::lock_guard lock(mutex_);
    return answers_;
  }

 private:
  void set(std::string kind, std::string text) {
    std::lock_guard lock(mutex_);
    // Later answers are counted but not kept, so a test can detect a command that answered twice.
    if (answers_++ == 0) {
      kind_ = std::move(kind);
      text_ = std::move(text);
    }
    cv_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  int answers_ = 0;
  std::string kind_, text_;
};

}  // namespace tarnwick::testing
