#pragma once
// A downloaded and verified update waiting to be installed. Registered empty
// before the window exists; the update task fills it.
#include <mutex>
#include <optional>
#include <string>

namespace tarnwick::update {

struct PendingUpdate {
  std::string version;
  std::string installer;  // the installer's bytes
};

struct Pending {
  std::mutex mutex;
  std::optional<PendingUpdate> value;
};

}  // namespace tarnwick::update
