#pragma once
// An owner sign-in waiting for its answer link. Registered empty before the
// window exists; `owner_sign_in` fills it and the link acceptance takes it.
// It lives in memory only: a link that arrives after a restart finds nothing.
#include <chrono>
#include <mutex>
#include <optional>
#include <string>

namespace tarnwick::owner {

// The monotonic clock: a change of the wall clock must neither expire a
// nonce early nor keep one alive.
using SignInClock = std::chrono::steady_clock;

struct PendingSignIn {
  std::string nonce;  // 32 lower-case hexadecimal characters
  SignInClock::time_point created;
};

struct Pending {
  std::mutex mutex;
  std::optional<PendingSignIn> value;
};

}  // namespace tarnwick::owner
