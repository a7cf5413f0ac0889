#pragma once
// The real Steam: the helper's Steam interface carried out call for call by
// Valve's Steamworks library, loaded from a file at run time and driven by
// manual callback dispatch.
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dynamic_library.hpp"
#include "steam_api.hpp"
#include "steamworks_abi.hpp"
#include "vestrel_steam/program_files.hpp"

namespace vestrel_steam {

class SteamworksApi final : public SteamApi {
 public:
  // Loads the library at `library` (an absolute path) and finds every call
  // the helper makes; an error names the file and what is wrong with it.
  static std::expected<std::unique_ptr<SteamworksApi>, std::string> load(const std::filesystem::path& library);

  InitOutcome init() override;
  void shutdown() override;
  bool steam_running() override;
  std::optional<std::string_view> missing_interface() override;
  bool logged_on() override;
  bool owns_app(std::uint32_t app_id) override;
  std::uint32_t item_state(WorkshopId id) override;
  std::optional<InstallInfo> item_install_info(WorkshopId id) override;
  std::optional<DownloadInfo> item_download_info(WorkshopId id) override;
  CallHandle subscribe_item(WorkshopId id) override;
  CallHandle unsubscribe_item(WorkshopId id) override;
  bool download_item(WorkshopId id, bool high_priority) override;
  QueryHandle create_details_query(std::span<const WorkshopId> ids) override;
  void set_allow_cached_response(QueryHandle query, std::uint32_t max_age_seconds) override;
  CallHandle send_query(QueryHandle query) override;
  std::optional<QueryItemDetails> query_result(QueryHandle query, std::uint32_t index) override;
  void release_query(QueryHandle query) override;
  void run_frame() override;
  std::optional<SteamMessage> next_callback() override;
  std::optional<CallResult> call_result(CallHandle call, int result_callback_id) override;
  void free_last_callback() override;

  // The flat calls as found in the library.
  struct Calls {
    steamworks::SteamAPI_InitFlat_fn init_flat;
    steamworks::SteamAPI_Shutdown_fn shutdown;
    steamworks::SteamAPI_IsSteamRunning_fn is_steam_running;
    steamworks::SteamAPI_GetHSteamPipe_fn get_pipe;
    steamworks::SteamAPI_ManualDispatch_Init_fn dispatch_init;
    steamworks::SteamAPI_ManualDispatch_RunFrame_fn run_frame;
    steamworks::SteamAPI_ManualDispatch_GetNextCallback_fn next_callback;
    steamworks::SteamAPI_ManualDispatch_FreeLastCallback_fn free_last_callback;
    steamworks::SteamAPI_ManualDispatch_GetAPICallResult_fn call_result;
    steamworks::SteamAPI_SteamUser_fn user;
    steamworks::SteamAPI_ISteamUser_BLoggedOn_fn logged_on;
    steamworks::SteamAPI_SteamApps_fn apps;
    steamworks::SteamAPI_ISteamApps_BIsSubscribedApp_fn is_subscribed_app;
    steamworks::SteamAPI_SteamUGC_fn ugc;
    steamworks::SteamAPI_ISteamUGC_GetItemState_fn item_state;
    steamworks::SteamAPI_ISteamUGC_GetItemInstallInfo_fn item_install_info;
    steamworks::SteamAPI_ISteamUGC_GetItemDownloadInfo_fn item_download_info;
    steamworks::SteamAPI_ISteamUGC_SubscribeItem_fn subscribe_item;
    steamworks::SteamAPI_ISteamUGC_UnsubscribeItem_fn unsubscribe_item;
    steamworks::SteamAPI_ISteamUGC_DownloadItem_fn download_item;
    steamworks::SteamAPI_ISteamUGC_CreateQueryUGCDetailsRequest_fn create_details_query;
    steamworks::SteamAPI_ISteamUGC_SetAllowCachedResponse_fn set_allow_cached_response;
    steamworks::SteamAPI_ISteamUGC_SendQueryUGCRequest_fn send_query;
    steamworks::SteamAPI_ISteamUGC_GetQueryUGCResult_fn query_result;
    steamworks::SteamAPI_ISteamUGC_ReleaseQueryUGCRequest_fn release_query;
  };

 private:
  SteamworksApi(platform::DynamicLibrary library, Calls calls) : library_(library), calls_(calls) {}

  platform::DynamicLibrary library_;
  Calls calls_;
  bool started_ = false;
  steamworks::HSteamPipe pipe_ = 0;
  // The completion message being handled: its result's size is known only
  // from the message.
  CallHandle completed_call_ = 0;
  std::uint32_t completed_size_ = 0;
};

// Steam as the program finds it: Valve's library beside the program, or,
// when it can't be loaded, a Steam that fails to start with the reason.
std::unique_ptr<SteamApi> open_steamworks_beside_program();

}  // namespace vestrel_steam
