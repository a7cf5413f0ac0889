#pragma once
// The commands that remove mods and free the space of removed ones; the work
// is in mod_removal.
#include <cstdint>
#include <vector>

#include "shell/dispatch.hpp"

namespace tarnwick::mod_removal {

Answer mods_remove_command(const CallContext& ctx, std::vector<std::uint64_t> ids);
Answer mods_free_removed_command(const CallContext& ctx, std::vector<std::uint64_t> ids);

}  // namespace tarnwick::mod_removal
