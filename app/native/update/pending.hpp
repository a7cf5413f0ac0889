#pragma once
// A downloaded and verified update waiting to be installed. Registered empty
// before the window exists; the update task fills it, `update_install`
// empties it. The lock is held only to copy, store or take the value.
#include <mutex>
#include <optional>
#include <string>

#include "update/manifest.hpp"

namespace tarnwick::update {

struct PendingUpdate {
  Release release;
  std::string payload;  // the release's bytes, signature already verified
};

struct Pending {
  std::mutex mutex;
  std::optional<PendingUpdate> value;
};

}  // namespace tarnwick::update
