/*
 * Both commands work on the app's pending record: reading the version leaves the update kept,
 * while installing takes it out even when the install fails.
 */
#include "update/update_commands.hpp"

#include "update/update_task.hpp"

namespace tarnwick::update {

Answer update_ready_command(const CallContext& ctx) {
  auto version = pending_update_version(ctx.app.update_pending());
  return version ? nlohmann::ordered_json(*version) : nlohmann::ordered_json(nullptr);
}

Answer update_install_command(const CallContext& ctx) {
  return done_answer(install_pending_update(ctx.app.update_pending(), replace_program_installer()));
}

}  // namespace tarnwick::update
