#pragma once
// A child program with pipes to its standard input and output, for tests that
// drive a real program line by line.
#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

class Subprocess {
 public:
  struct Options {
    std::vector<std::string> argv;  // argv[0] is the program's path
    // Changes to this process's environment: a value replaces the variable,
    // nullopt removes it.
    std::vector<std::pair<std::string, std::optional<std::string>>> env;
    // Where standard error goes; empty: this process's own.
    std::filesystem::path stderr_file;
  };

  static std::expected<Subprocess, std::string> start(const Options& options);

  Subprocess(Subprocess&& other) noexcept;
  Subprocess& operator=(Subprocess&&) = delete;
  Subprocess(const Subprocess&) = delete;
  ~Subprocess();  // kills a child that still runs

  bool write_stdin(std::string_view bytes);
  void close_stdin();
  void close_stdout();

  // The next line of standard output without its "\n"; nullopt at the end of
  // the output or when nothing came within `timeout`.
  std::optional<std::string> read_stdout_line(std::chrono::milliseconds timeout);
  // The exit status once the child has ended (128 + the signal's number when
  // a signal ended it); nullopt when it still runs after `timeout`.
  std::optional<int> wait(std::chrono::milliseconds timeout);
  void kill();

 private:
  Subprocess() = default;
  int pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::optional<int> status_;
  std::string pending_;
};

}  // namespace platform
