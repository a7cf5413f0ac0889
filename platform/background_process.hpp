#pragma once
// A helper program run beside the caller (a dev server for tests, for
// example): started with its standard output on a pipe, read line by line,
// and ended by stop() or when the owner goes away. The child also gets a
// termination signal when the thread that started it ends, so a crashed
// caller leaves nothing running.
#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class BackgroundProcess {
 public:
  // argv[0] is looked up on PATH when it holds no "/". Standard error and
  // standard input are the caller's. A program that can't be run ends at
  // once: its output simply ends.
  static std::expected<BackgroundProcess, std::string> start(const std::vector<std::string>& argv);

  BackgroundProcess(BackgroundProcess&& other) noexcept;
  BackgroundProcess& operator=(BackgroundProcess&& other) noexcept;
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;
  ~BackgroundProcess();

  // The next line of the child's standard output without its line end;
  // nullopt when the output ended or nothing came within `timeout`.
  std::optional<std::string> read_line(std::chrono::milliseconds timeout);

  // Asks the child to end (SIGTERM), waits up to two seconds, then kills it.
  void stop();

 private:
  BackgroundProcess(int pid, int out) : pid_(pid), out_(out) {}
  int pid_ = -1;
  int out_ = -1;
  std::string pending_;
};

}  // namespace platform
