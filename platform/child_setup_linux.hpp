#pragma once
// What every child this program forks does before it becomes another
// program; between fork and exec, so only async-signal-safe calls.
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace platform {

// `texts` as execve takes an argument or environment list: pointers into
// them, then a null pointer. Made before the fork (the child may not
// allocate); valid while `texts` is unchanged.
inline std::vector<char*> exec_list(std::vector<std::string>& texts) {
  std::vector<char*> list;
  list.reserve(texts.size() + 1);
  for (auto& t : texts) list.push_back(t.data());
  list.push_back(nullptr);
  return list;
}

// The child starts from the default signal handling, whatever this
// process chose for itself (it ignores broken pipes, for one).
inline void reset_signal_handling() {
  for (int sig : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGCHLD}) ::signal(sig, SIG_DFL);
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Closes every descriptor but the three standard streams and `keep`.
inline void close_all_but_standard_and(int keep) {
  if (keep < 3) {
    ::close_range(3, ~0U, 0);
  } else {
    if (keep > 3) ::close_range(3, static_cast<unsigned>(keep) - 1, 0);
    ::close_range(static_cast<unsigned>(keep) + 1, ~0U, 0);
  }
}

}  // namespace platform
