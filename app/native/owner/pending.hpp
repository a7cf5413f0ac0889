#pragma once
// An owner sign-in waiting for its answer link. Registered empty before the
// window exists; `owner_sign_in` fills it and the link acceptance takes it.
#include <chrono>
#include <mutex>
#include <optional>
#include <string>

namespace tarnwick::owner {

struct PendingSignIn {
  std::string nonce;  // 32 lower-case hexadecimal characters
  std::chrono::system_clock::time_point created;
};

struct Pending {
  std::mutex mutex;
  std::optional<PendingSignIn> value;
};

}  // namespace tarnwick::owner
