#include "platform/program_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/child_setup_linux.hpp"
#include "platform/env.hpp"
#include "platform/fs.hpp"

namespace platform {
namespace {

std::string errno_text(int err) { return std::strerror(err); }

// The waiting child, between fork and exec: only async-signal-safe calls.
// It sleeps on the gate pipe, whose one writing end stays in the starter,
// so the read ends exactly when the starter has exited.
[[noreturn]] void wait_then_exec(int gate, const char* program, char* const* argv, char* const* envp) {
  reset_signal_handling();
  ::setsid();  // not ended with the starter's session or process group
  close_all_but_standard_and(gate);
  char byte;
  for (;;) {
    const ssize_t n = ::read(gate, &byte, 1);
    if (n == 0) break;  // the starter has ended
    if (n < 0 && errno != EINTR) break;
  }
  ::close(gate);
  ::execve(program, argv, envp);
  ::_exit(127);
}

}  // namespace

std::expected<std::filesystem::path, std::string> make_private_folder(const std::filesystem::path& parent,
                                                                      std::string_view prefix) {
  std::string name = (parent / std::string(prefix)).string() + "XXXXXX";
  if (!::mkdtemp(name.data())) return std::unexpected(parent.string() + ": " + errno_text(errno));
  return std::filesystem::path(name);
}

std::expected<void, std::string> replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(to.string() + ": " + errno_text(errno));
  return {};
}

std::expected<void, std::string> make_program_file(const std::filesystem::path& file) {
  if (::chmod(file.c_str(), 0755) != 0) return std::unexpected(file.string() + ": " + errno_text(errno));
  return {};
}

std::expected<void, std::string> flush_to_disk(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::unexpected(path.string() + ": " + errno_text(errno));
  const int r = ::fsync(fd);
  const int err = errno;
  ::close(fd);
  if (r != 0) return std::unexpected(path.string() + ": " + errno_text(err));
  return {};
}

std::expected<std::vector<std::string>, std::string> own_arguments() {
  auto raw = read_file("/proc/self/cmdline", 1u << 20);
  if (!raw) return std::unexpected(std::string("can't read this program's arguments"));
  std::vector<std::string> args;
  std::string_view rest(*raw);
  while (!rest.empty()) {
    auto end = rest.find('\0');
    args.emplace_back(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  if (!args.empty()) args.erase(args.begin());
  return args;
}

std::expected<void, std::string> start_after_exit(const std::filesystem::path& program,
                                                  const std::vector<std::string>& args) {
  if (::access(program.c_str(), X_OK) != 0) return std::unexpected(program.string() + ": " + errno_text(errno));
  std::vector<std::string> texts{program.string()};
  texts.insert(texts.end(), args.begin(), args.end());
  const std::vector<char*> argv = exec_list(texts);
  // The new start runs as this one was started, without what only this
  // process was to see.
  std::vector<std::string> env_texts = passed_on_environment();
  const std::vector<char*> envp = exec_list(env_texts);

  int gate[2];
  if (::pipe2(gate, O_CLOEXEC) != 0) return std::unexpected(errno_text(errno));
  // The child keeps descriptors 0 to 2 and the gate: the gate must not be one of them.
  if (gate[0] < 3) {
    const int moved = ::fcntl(gate[0], F_DUPFD_CLOEXEC, 3);
    const int err = errno;
    ::close(gate[0]);
    if (moved < 0) {
      ::close(gate[1]);
      return std::unexpected(errno_text(err));
    }
    gate[0] = moved;
  }
  const pid_t pid = ::fork();
  if (pid < 0) {
    const int err = errno;
    ::close(gate[0]);
    ::close(gate[1]);
    return std::unexpected(errno_text(err));
  }
  if (pid == 0) wait_then_exec(gate[0], texts.front().c_str(), argv.data(), envp.data());
  ::close(gate[0]);
  // gate[1] stays open until this process ends: that is the signal. It
  // closes at exec, so no program started meanwhile holds it.
  return {};
}

}  // namespace platform
