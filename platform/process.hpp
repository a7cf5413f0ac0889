#pragma once
// Child programs: the Steam helper of every Steam job, the dev backend and
// other programs that tests drive. One wrapper for all of them.
//
// Every child starts with exactly three descriptors: its standard input,
// output and error, each either a new pipe or this process's own. Nothing
// else this process holds open reaches it, and its signal handling starts
// from the defaults (a broken pipe ends it unless it says otherwise).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// One end of a pipe to or from a child; closed when destroyed. Any thread may
// own it, one at a time.
class PipeEnd {
 public:
  PipeEnd() = default;
  explicit PipeEnd(int fd) : fd_(fd) {}
  PipeEnd(PipeEnd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  PipeEnd& operator=(PipeEnd&& other) noexcept;
  PipeEnd(const PipeEnd&) = delete;
  PipeEnd& operator=(const PipeEnd&) = delete;
  ~PipeEnd() { close(); }

  bool is_open() const { return fd_ >= 0; }
  void close();

  // Blocks until bytes come: their count, 0 at the end of the stream, -1 on
  // a read error (and on a closed end).
  std::ptrdiff_t read_some(std::span<char> buffer);
  // Whether something can be read (bytes or the end) within `timeout`.
  bool wait_readable(std::chrono::milliseconds timeout);
  // All of `bytes`, or the system's text of the failure. A reader that has
  // gone gives an error, not a signal, once the broken-pipe signal is ignored.
  std::expected<void, std::string> write_all(std::string_view bytes);

 private:
  int fd_ = -1;
};

class ChildProcess {
 public:
  struct Options {
    // argv[0] is the program: a path, or a bare name looked up on PATH.
    std::vector<std::string> argv;
    // Changes to the environment this process passes on, for the child: a
    // value sets the variable, nullopt removes it.
    std::vector<std::pair<std::string, std::optional<std::string>>> env;
    bool pipe_input = false;   // else the child shares this process's standard input
    bool pipe_output = true;   // else it shares this process's standard output
    std::filesystem::path error_file;  // standard error into this file; empty: this process's
    // The child gets SIGTERM when the thread that started it ends, so that a
    // test that crashes leaves nothing running.
    bool end_with_starter = false;
    // What stop() and the destructor give the child between SIGTERM and
    // SIGKILL; zero: SIGKILL at once.
    std::chrono::milliseconds stop_grace{0};
  };

  // A running child, or the system's text of why it could not be started
  // (a program that is missing or cannot be run included).
  static std::expected<ChildProcess, std::string> start(const Options& options);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() { stop(); }

  // The pipes (closed ends when not asked for). The output can be handed to
  // another thread whole.
  PipeEnd& input() { return in_; }
  PipeEnd& output() { return out_; }
  PipeEnd take_output() { return std::move(out_); }

  // The child's process id (what the system shows of it is under that id
  // until it has been waited for).
  std::uint32_t id() const { return static_cast<std::uint32_t>(pid_); }

  // The next line of standard output without its "\n" (and a "\r" before
  // it); nullopt at the end of the output or when none came within `timeout`.
  std::optional<std::string> read_line(std::chrono::milliseconds timeout);

  // The exit status once the child has ended (128 + the signal's number when
  // a signal ended it), without waiting; nullopt while it runs or when the
  // check fails.
  std::optional<int> try_wait();
  // The same, waiting up to `timeout`.
  std::optional<int> wait(std::chrono::milliseconds timeout);
  // Ends the child at once and waits until it has gone; failures are ignored.
  void kill();
  // Closes the pipes and ends a child that still runs: SIGTERM, up to the
  // grace of the options, then SIGKILL.
  void stop();

 private:
  ChildProcess() = default;
  int pid_ = -1;
  PipeEnd in_;
  PipeEnd out_;
  std::optional<int> status_;
  std::string pending_;
  std::chrono::milliseconds grace_{0};
};

// The file a bare program name stands for on this process's PATH (the first
// executable regular file of that name, as a shell finds it); nothing when
// none is there or the name holds a "/".
std::optional<std::filesystem::path> find_program(std::string_view name);

// A program started to outlive this one (a game launcher): in a session of
// its own, with the given working folder, the environment this process
// passes on (passed_on_environment), and its three standard streams on the
// null device, so that nothing it prints reaches this program's output.
// `argv[0]` is looked up on PATH when it holds no "/". Answers its process
// id, or the system's text of why it could not be started, as os_error_text
// gives it.
struct DetachedStart {
  std::vector<std::string> argv;
  std::filesystem::path folder;  // empty: this process's working folder
};
std::expected<std::uint32_t, std::string> start_detached(const DetachedStart& start);

}  // namespace platform
