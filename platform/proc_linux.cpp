#include "platform/proc.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <optional>

#include "platform/fs.hpp"

namespace platform {
namespace {

std::optional<std::uint32_t> parse_pid(std::string_view s) {
  std::uint32_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size() || s.empty() || v == 0) return std::nullopt;
  return v;
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// The real user from /proc/<pid>/status, whose line "Uid:" lists the real,
// effective, saved and file-system users in that order (proc(5)). The file is
// readable by everyone and keeps its content when the process makes itself
// undumpable (only its owner changes then). The line comes within the first
// few hundred bytes, after the name (at most 64 bytes escaped) and a few
// numbers, so only the head is read.
std::optional<std::uint32_t> read_real_user(std::uint32_t pid) {
  Fd f;
  f.fd = ::open(("/proc/" + std::to_string(pid) + "/status").c_str(), O_RDONLY | O_CLOEXEC);
  if (f.fd < 0) return std::nullopt;
  char buf[2048];
  std::size_t got = 0;
  while (got < sizeof buf) {
    const ssize_t n = ::read(f.fd, buf + got, sizeof buf - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  const std::string_view text(buf, got);
  const auto line = text.find("\nUid:");
  if (line == std::string_view::npos) return std::nullopt;
  std::size_t at = line + 5;
  while (at < text.size() && (text[at] == '\t' || text[at] == ' ')) ++at;
  std::uint32_t uid = 0;
  auto [end, ec] = std::from_chars(text.data() + at, text.data() + text.size(), uid);
  if (ec != std::errc() || end == text.data() + at) return std::nullopt;
  return uid;
}

// /proc/<pid>/stat reads "pid (name) S ...": the name may itself hold blanks
// and parentheses, so it ends at the last ')'.
std::optional<ProcessEntry> read_entry(std::uint32_t pid) {
  auto stat = read_file("/proc/" + std::to_string(pid) + "/stat", 4096);
  if (!stat) return std::nullopt;
  auto open = stat->find('(');
  auto close = stat->rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open ||
      close + 2 >= stat->size())
    return std::nullopt;
  char state = (*stat)[close + 2];
  if (state == 'Z' || state == 'X' || state == 'x') return std::nullopt;
  return ProcessEntry{pid, stat->substr(open + 1, close - open - 1), read_real_user(pid)};
}

}  // namespace

std::vector<ProcessEntry> list_processes() {
  std::vector<ProcessEntry> out;
  DIR* dir = ::opendir("/proc");
  if (!dir) return out;
  while (dirent* e = ::readdir(dir)) {
    auto pid = parse_pid(e->d_name);
    if (!pid) continue;
    if (auto entry = read_entry(*pid)) out.push_back(std::move(*entry));
  }
  ::closedir(dir);
  return out;
}

bool process_running(std::uint32_t pid) { return pid != 0 && read_entry(pid).has_value(); }

std::uint32_t current_process_id() { return static_cast<std::uint32_t>(::getpid()); }

std::uint32_t current_user_id() { return static_cast<std::uint32_t>(::getuid()); }

KillOutcome kill_process_if(std::uint32_t pid, const std::function<bool(const ProcessEntry&)>& still_meant) {
  Fd pidfd;
  pidfd.fd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
  if (pidfd.fd < 0) return KillOutcome::kOpenFailed;
  // The name and user are read after the handle is taken and the handle is
  // checked to be alive afterwards: a process alive now was alive when they
  // were read, so they belong to the held process and not to a successor.
  auto entry = read_entry(pid);
  if (!entry || !still_meant(*entry)) return KillOutcome::kOtherProcess;
  if (::syscall(SYS_pidfd_send_signal, pidfd.fd, 0, nullptr, 0) != 0)
    return KillOutcome::kOtherProcess;
  if (::syscall(SYS_pidfd_send_signal, pidfd.fd, SIGKILL, nullptr, 0) != 0)
    return KillOutcome::kKillFailed;
  return KillOutcome::kKilled;
}

}  // namespace platform
