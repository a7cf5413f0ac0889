#pragma once
// The two update commands; both run on the event-loop thread.
#include "shell/dispatch.hpp"

namespace tarnwick::update {

// The version of the kept update, or null.
Answer update_ready_command(const CallContext& ctx);
// Installs the kept update; on success the process ends before any answer.
Answer update_install_command(const CallContext& ctx);

}  // namespace tarnwick::update
