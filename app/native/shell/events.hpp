#pragma once
// The nine events from the application to the page, with their payloads.
// Every emitter drops a failed emit and carries on.
#include <cstdint>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "live/server_info.hpp"

namespace tarnwick {

class App;

namespace events {

inline constexpr std::string_view kLive = "live";
inline constexpr std::string_view kGame = "game";
inline constexpr std::string_view kUpdate = "update";
inline constexpr std::string_view kJoinLink = "join-link";
inline constexpr std::string_view kOwnerSignedIn = "owner-signed-in";
inline constexpr std::string_view kJoinProgress = "join-progress";
inline constexpr std::string_view kModsProgress = "mods-progress";
inline constexpr std::string_view kModsCheck = "mods-check";
inline constexpr std::string_view kModsRemoveProgress = "mods-remove-progress";

// {items}: the Steam helper's item records, in its order, each already in the
// helper protocol's JSON form (snake_case keys, absent fields left out).
struct DownloadProgress {
  std::vector<nlohmann::ordered_json> items;
};

struct CheckProgress {
  std::uint32_t done = 0;
  std::uint32_t total = 0;
};

struct RemoveProgress {
  std::uint64_t id = 0;
  bool ok = false;
  std::uint32_t done = 0;  // this item included
  std::uint32_t total = 0;
};

nlohmann::ordered_json to_json(const DownloadProgress& p);
nlohmann::ordered_json to_json(const CheckProgress& p);
nlohmann::ordered_json to_json(const RemoveProgress& p);

void emit_live(App& app, const live::ServerInfo& info);
void emit_game(App& app, bool running);
void emit_update(App& app, std::string_view version);
void emit_join_link(App& app, std::string_view address);
void emit_owner_signed_in(App& app);
void emit_join_progress(App& app, const DownloadProgress& p);
void emit_mods_progress(App& app, const DownloadProgress& p);
void emit_mods_check(App& app, const CheckProgress& p);
void emit_mods_remove_progress(App& app, const RemoveProgress& p);

}  // namespace events
}  // namespace tarnwick
