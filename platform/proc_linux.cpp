#include "platform/proc.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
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
  return ProcessEntry{pid, stat->substr(open + 1, close - open - 1)};
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::vector<ProcessEntry> list_processes() {
  std::vector<ProcessEntry> out;
  DIR* dir = ::opendir("/proc");
  if (!dir) return out;
  while (dirent* e = ::readdir(dir)) {
    auto pid = parse_pid(e->d_name);
    if (!pid) continue;
    auto entry = read_entry(*pid);
    if (!entry) continue;
    // The folder /proc/<pid> itself belongs to the process's effective
    // user, also once the process has made itself undumpable: the kernel
    // then hands the entries inside it (status, stat, …) to root, but not
    // the folder, so the uid read here stays the process's own either way.
    struct stat st {};
    if (::fstatat(::dirfd(dir), e->d_name, &st, 0) == 0) entry->uid = st.st_uid;
    out.push_back(std::move(*entry));
  }
  ::closedir(dir);
  return out;
}

bool process_running(std::uint32_t pid) { return pid != 0 && read_entry(pid).has_value(); }

std::uint32_t current_process_id() { return static_cast<std::uint32_t>(::getpid()); }

std::uint32_t current_user_id() { return static_cast<std::uint32_t>(::geteuid()); }

KillOutcome kill_process_if(std::uint32_t pid,
                            const std::function<bool(std::string_view)>& name_matches) {
  Fd pidfd;
  pidfd.fd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
  if (pidfd.fd < 0) return KillOutcome::kOpenFailed;
  // The name is read after the handle is taken and the handle is checked to
  // be alive afterwards: a process alive now was alive when its name was read,
  // so the name belongs to the held process and not to a successor.
  auto entry = read_entry(pid);
  if (!entry || !name_matches(entry->name)) return KillOutcome::kOtherProcess;
  if (::syscall(SYS_pidfd_send_signal, pidfd.fd, 0, nullptr, 0) != 0)
    return KillOutcome::kOtherProcess;
  if (::syscall(SYS_pidfd_send_signal, pidfd.fd, SIGKILL, nullptr, 0) != 0)
    return KillOutcome::kKillFailed;
  return KillOutcome::kKilled;
}

}  // namespace platform
