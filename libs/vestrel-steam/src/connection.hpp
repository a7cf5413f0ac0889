#pragma once
// The started Steam as the main thread holds it: the API plus the handlers
// waiting for call results and callbacks, run by pump_callbacks().
#include <functional>
#include <map>

#include "steam_api.hpp"

namespace vestrel_steam {

using CallResultHandler = std::function<void(const CallResult&)>;
using CallbackHandler = std::function<void(const SteamMessage&)>;

class SteamConnection {
 public:
  // `api` has been started; releasing the connection shuts it down once.
  explicit SteamConnection(SteamApi& api) : api_(api) {}
  ~SteamConnection() { api_.shutdown(); }
  SteamConnection(const SteamConnection&) = delete;
  SteamConnection& operator=(const SteamConnection&) = delete;

  SteamApi& api() { return api_; }

  // One handler per call; it runs once, inside pump_callbacks(). A call
  // Steam refused (kInvalidCall) gets no handler, as nothing will answer
  // it: false, and the caller deals with the refusal at once.
  [[nodiscard]] bool on_call_result(CallHandle call, CallResultHandler handler);
  bool awaits_call(CallHandle call) const { return call_handlers_.contains(call); }
  // For a call given up on: a late answer then finds nobody.
  void forget_call(CallHandle call) { call_handlers_.erase(call); }
  // One handler per callback id.
  void on_callback(int callback_id, CallbackHandler handler);
  void forget_callback(int callback_id) { callback_handlers_.erase(callback_id); }

  // Runs the handlers of everything Steam has delivered so far.
  void pump_callbacks();

 private:
  SteamApi& api_;
  std::map<CallHandle, CallResultHandler> call_handlers_;
  std::map<int, CallbackHandler> callback_handlers_;
};

// Fresh state of one item as Steam reports it; never a title.
ItemInfo item_info(SteamApi& api, WorkshopId id);

}  // namespace vestrel_steam
