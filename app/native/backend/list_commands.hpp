#pragma once
// The list commands as the page calls them: the cache of the two big list
// documents and the backend fetches. The work is in list_cache and list_fetch.
#include <cstdint>
#include <optional>
#include <string>

#include "shell/dispatch.hpp"

namespace tarnwick {

Answer read_cache_command(const CallContext& ctx, std::string which);
Answer cache_info_command(const CallContext& ctx);
Answer drop_cache_command(const CallContext& ctx, std::string which);
Answer store_cache_command(const CallContext& ctx, std::string which, std::string body);
Answer fetch_backend_command(const CallContext& ctx, std::string which, std::optional<std::string> base);
Answer fetch_delta_command(const CallContext& ctx, std::optional<std::uint64_t> tick,
                           std::optional<std::string> base);
Answer fetch_profiles_command(const CallContext& ctx, std::optional<std::string> base);

}  // namespace tarnwick
