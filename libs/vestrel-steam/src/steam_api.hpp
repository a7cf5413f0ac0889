#pragma once
// Everything the helper asks of Steam, as one small interface of our own. The
// binding to Valve's Steamworks library implements it call for call
// (steamworks.hpp), and so does the simulated Steam (sim_steam.hpp).
//
// Steam answers asynchronous calls and sends notifications only when pumped:
// run_frame(), then next_callback() until it is empty, fetching the outcome of
// each completed call with call_result() and releasing every message with
// free_last_callback().
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "vestrel_steam/protocol.hpp"

namespace vestrel_steam {

inline constexpr std::uint32_t kDayzAppId = 221100;

// Result codes: 1 is success, every other value a failure.
inline constexpr int kResultOk = 1;

// Callback ids the helper listens for.
inline constexpr int kCallbackCallCompleted = 703;
inline constexpr int kCallbackDownloadItemResult = 3406;

using CallHandle = std::uint64_t;
using QueryHandle = std::uint64_t;
// Steam's k_uAPICallInvalid: the call was refused at once, and no result
// will ever arrive for it.
inline constexpr CallHandle kInvalidCall = 0;
inline constexpr QueryHandle kInvalidQueryHandle = UINT64_MAX;

// Start-up outcome: 0 started; 1 a generic failure, 2 no Steam client found,
// 3 the client and the library don't match; other values may occur.
struct InitOutcome {
  int code = 0;
  std::string message;  // raw bytes as Steam wrote them
};

struct InstallInfo {
  std::uint64_t size_on_disk = 0;
  std::string folder;  // raw bytes as Steam wrote them
  std::uint32_t timestamp = 0;
};

struct DownloadInfo {
  std::uint64_t downloaded = 0;
  std::uint64_t total = 0;
};

// A finished asynchronous call, fetched after its completion message.
struct CallResult {
  bool io_failure = false;
  int result = 0;
  std::uint32_t results_returned = 0;  // details queries only
};

// Payloads of the messages that the pump hands out.
struct CallCompleted {
  CallHandle call = 0;
  int result_callback_id = 0;
};
struct DownloadItemResult {
  std::uint32_t app_id = 0;
  WorkshopId item = 0;
  int result = 0;
};
struct SteamMessage {
  int callback_id = 0;
  std::variant<std::monostate, CallCompleted, DownloadItemResult> data;
};

// One entry of an answered details query.
struct QueryItemDetails {
  WorkshopId id = 0;
  int result = 0;
  std::uint32_t time_updated = 0;
  std::string title;  // raw bytes as Steam wrote them
};

class SteamApi {
 public:
  virtual ~SteamApi() = default;

  // Starts Steam for the app named by the environment; on success callbacks
  // are dispatched by hand from then on.
  virtual InitOutcome init() = 0;
  virtual void shutdown() = 0;
  // Whether a Steam client runs on this machine; asked after a failed start,
  // whose message doesn't always say so.
  virtual bool steam_running() = 0;
  // After a successful start: the first of the interfaces the helper calls
  // through that Steam didn't hand out (an older client may start and still
  // not know the versions asked for), or none.
  virtual std::optional<std::string_view> missing_interface() = 0;

  virtual bool logged_on() = 0;
  virtual bool owns_app(std::uint32_t app_id) = 0;

  virtual std::uint32_t item_state(WorkshopId id) = 0;
  virtual std::optional<InstallInfo> item_install_info(WorkshopId id) = 0;
  virtual std::optional<DownloadInfo> item_download_info(WorkshopId id) = 0;
  // kInvalidCall when Steam refuses the call outright.
  virtual CallHandle subscribe_item(WorkshopId id) = 0;
  virtual CallHandle unsubscribe_item(WorkshopId id) = 0;
  // True when Steam accepted the request; the outcome arrives later as a
  // download-result callback.
  virtual bool download_item(WorkshopId id, bool high_priority) = 0;

  // Details queries of at most 50 ids.
  virtual QueryHandle create_details_query(std::span<const WorkshopId> ids) = 0;
  virtual void set_allow_cached_response(QueryHandle query, std::uint32_t max_age_seconds) = 0;
  // kInvalidCall when Steam refuses to send it; the query is still to be released.
  virtual CallHandle send_query(QueryHandle query) = 0;
  virtual std::optional<QueryItemDetails> query_result(QueryHandle query, std::uint32_t index) = 0;
  virtual void release_query(QueryHandle query) = 0;

  virtual void run_frame() = 0;
  virtual std::optional<SteamMessage> next_callback() = 0;
  virtual std::optional<CallResult> call_result(CallHandle call, int result_callback_id) = 0;
  virtual void free_last_callback() = 0;
};

}  // namespace vestrel_steam
