#include "connection.hpp"

#include "platform/text.hpp"
#include "steam_text.hpp"

namespace vestrel_steam {

bool SteamConnection::on_call_result(CallHandle call, CallResultHandler handler) {
  if (call == kInvalidCall) return false;
  call_handlers_[call] = std::move(handler);
  return true;
}

void SteamConnection::on_callback(int callback_id, CallbackHandler handler) {
  callback_handlers_[callback_id] = std::move(handler);
}

void SteamConnection::pump_callbacks() {
  api_.run_frame();
  while (auto message = api_.next_callback()) {
    if (message->callback_id == kCallbackCallCompleted) {
      if (const auto* done = std::get_if<CallCompleted>(&message->data)) {
        if (auto result = api_.call_result(done->call, done->result_callback_id)) {
          // A call nobody waits for is dropped.
          if (auto it = call_handlers_.find(done->call); it != call_handlers_.end()) {
            auto handler = std::move(it->second);
            call_handlers_.erase(it);
            handler(*result);
          }
        }
      }
    } else if (auto it = callback_handlers_.find(message->callback_id);
               it != callback_handlers_.end()) {
      auto handler = it->second;  // a handler may replace itself
      handler(*message);
    }
    api_.free_last_callback();
  }
}

ItemInfo item_info(SteamApi& api, WorkshopId id) {
  ItemInfo item;
  item.id = id;
  item.state = api.item_state(id);
  if (auto install = api.item_install_info(id)) {
    item.folder = platform::to_utf8_lossy(install->folder);
    item.size_on_disk = install->size_on_disk;
    item.timestamp = install->timestamp;
  }
  if (auto download = api.item_download_info(id)) {
    item.done = download->downloaded;
    item.total = download->total;
  }
  return item;
}

}  // namespace vestrel_steam
