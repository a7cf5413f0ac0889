#include "shell/events.hpp"

#include "shell/app.hpp"

namespace tarnwick::events {
namespace {

void send(App& app, std::string_view name, const nlohmann::ordered_json& payload) {
  (void)app.emit(name, payload);
}

}  // namespace

nlohmann::ordered_json to_json(const DownloadProgress& p) {
  nlohmann::ordered_json j;
  j["items"] = nlohmann::ordered_json::array();
  for (const auto& item : p.items) j["items"].push_back(item);
  return j;
}

nlohmann::ordered_json to_json(const CheckProgress& p) {
  nlohmann::ordered_json j;
  j["done"] = p.done;
  j["total"] = p.total;
  return j;
}

nlohmann::ordered_json to_json(const RemoveProgress& p) {
  nlohmann::ordered_json j;
  j["id"] = p.id;
  j["ok"] = p.ok;
  j["done"] = p.done;
  j["total"] = p.total;
  return j;
}

void emit_live(App& app, const live::ServerInfo& info) { send(app, kLive, live::to_json(info)); }
void emit_game(App& app, bool running) { send(app, kGame, running); }
void emit_update(App& app, std::string_view version) { send(app, kUpdate, std::string(version)); }
void emit_join_link(App& app, std::string_view address) { send(app, kJoinLink, std::string(address)); }
void emit_owner_signed_in(App& app) { send(app, kOwnerSignedIn, nullptr); }
void emit_join_progress(App& app, const DownloadProgress& p) { send(app, kJoinProgress, to_json(p)); }
void emit_mods_progress(App& app, const DownloadProgress& p) { send(app, kModsProgress, to_json(p)); }
void emit_mods_check(App& app, const CheckProgress& p) { send(app, kModsCheck, to_json(p)); }
void emit_mods_remove_progress(App& app, const RemoveProgress& p) { send(app, kModsRemoveProgress, to_json(p)); }

}  // namespace tarnwick::events
