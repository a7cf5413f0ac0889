#include "mods/mods_commands.hpp"

#include "mods/mods_scan.hpp"
#include "mods/mods_state.hpp"
#include "shell/app_state.hpp"
#include "shell/events.hpp"
#include "steam/steam_detect.hpp"

namespace tarnwick::mods {

Answer mods_scan_command(const CallContext& ctx) {
  const auto scan = scan_mods(ctx.state().mods_state, steam_libraries(), false, nullptr);
  return scan ? to_json(*scan) : nlohmann::ordered_json(nullptr);
}

Answer mods_check_command(const CallContext& ctx) {
  ModsState& state = ctx.state().mods_state;
  auto token = begin_check(state);
  if (!token) return std::unexpected(std::move(token.error()));
  // The slot is given back however the check ends.
  struct EndCheck {
    ModsState& state;
    ~EndCheck() { end_check(state); }
  } end{state};
  App& app = ctx.app;
  const auto scan = scan_mods(state, steam_libraries(), true, &(*token)->cancel,
                              [&app](std::uint32_t done, std::uint32_t total) {
                                events::emit_mods_check(app, events::CheckProgress{done, total});
                              });
  nlohmann::ordered_json answer;
  answer["scan"] = scan ? to_json(*scan) : nlohmann::ordered_json(nullptr);
  answer["cancelled"] = !scan.has_value();
  return answer;
}

Answer mods_check_cancel_command(const CallContext& ctx) {
  cancel_check(ctx.state().mods_state);
  return nlohmann::ordered_json(nullptr);
}

}  // namespace tarnwick::mods
