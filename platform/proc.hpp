#pragma once
// The system's process list and the forced end of one process.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct ProcessEntry {
  std::uint32_t pid = 0;
  // The bare executable name the system reports for the process, no folder.
  // On Linux this is the kernel's short name (at most 15 bytes); Wine sets it
  // to the Windows program's file name.
  std::string name;
  // Whose process it is: the user who started it (its real user), whom it
  // still belongs to when it runs a program that acts with another user's
  // rights; nothing when the system didn't say. Within a user namespace, the
  // user as mapped there.
  std::optional<std::uint32_t> uid;
};

// Every live process. Processes that have ended but were not yet reaped are
// left out. Empty when the list cannot be read.
std::vector<ProcessEntry> list_processes();

// Whether process `pid` runs (one that has ended but was not yet reaped does
// not).
bool process_running(std::uint32_t pid);

std::uint32_t current_process_id();
// The user who runs this process (its real user), as the process list's
// `uid` counts users.
std::uint32_t current_user_id();

enum class KillOutcome {
  kKilled,         // the signal was delivered
  kOpenFailed,     // the process could not be taken hold of (gone, or not ours)
  kKillFailed,     // it was held but refused the signal
  kOtherProcess,   // the id now names a process that is no longer the one meant
};

// Ends process `pid` at once, but only while it still passes `still_meant`
// (its name and user read afresh). The process is held through a handle that
// cannot come to name another process, so a pid reused since the list was
// taken is never hit.
KillOutcome kill_process_if(std::uint32_t pid, const std::function<bool(const ProcessEntry&)>& still_meant);

}  // namespace platform
