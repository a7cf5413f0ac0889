#include "update/update_commands.hpp"

#include "update/update_task.hpp"

namespace tarnwick::update {

Answer update_ready_command(const CallContext& ctx) {
  auto version = pending_update_version(ctx.app.update_pending());
  return version ? nlohmann::ordered_json(*version) : nlohmann::ordered_json(nullptr);
}

Answer update_install_command(const CallContext& ctx) {
  auto installed = install_pending_update(ctx.app.update_pending(), replace_program_installer());
  if (!installed) return std::unexpected(installed.error());
  return nlohmann::ordered_json(nullptr);
}

}  // namespace tarnwick::update
