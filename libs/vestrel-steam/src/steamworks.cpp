#include "steamworks.hpp"

#include <cstring>
#include <initializer_list>
#include <type_traits>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "platform/user_folders.hpp"
#include "sim_steam.hpp"

namespace vestrel_steam {
namespace {

namespace sw = steamworks;

// The install folder buffer that GetItemInstallInfo fills.
constexpr std::uint32_t kFolderBufferSize = 4096;
// No record of Steam's comes near this; a message claiming more is not
// believed, rather than allocated.
constexpr std::uint32_t kLargestResult = 64 * 1024;

// A record as the library handed it over: as many of its bytes as there
// are, the rest zero, so a short record reads as a failure, never as
// someone else's memory.
template <class Record>
Record read_record(const std::uint8_t* bytes, std::size_t size) {
  static_assert(std::is_trivially_copyable_v<Record>);
  Record record;
  std::memset(&record, 0, sizeof record);
  if (bytes) std::memcpy(&record, bytes, std::min(size, sizeof record));
  return record;
}

std::string text_of(const char* chars, std::size_t capacity) { return std::string(chars, strnlen(chars, capacity)); }

}  // namespace

std::expected<std::unique_ptr<SteamworksApi>, std::string> SteamworksApi::load(
    const std::filesystem::path& library) {
  auto lib = platform::DynamicLibrary::load(library);
  if (!lib) return std::unexpected(lib.error());
  Calls calls{};
  std::vector<std::string_view> missing;
  auto find = [&](auto& slot, std::initializer_list<const char*> names) {
    for (const char* name : names) {
      if (void* address = lib->symbol(name)) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(address);
        return;
      }
    }
    missing.push_back(*names.begin());
  };
  find(calls.init_flat, {"SteamAPI_InitFlat"});
  find(calls.shutdown, {"SteamAPI_Shutdown"});
  find(calls.is_steam_running, {"SteamAPI_IsSteamRunning"});
  find(calls.get_pipe, {"SteamAPI_GetHSteamPipe"});
  find(calls.dispatch_init, {"SteamAPI_ManualDispatch_Init"});
  find(calls.run_frame, {"SteamAPI_ManualDispatch_RunFrame"});
  find(calls.next_callback, {"SteamAPI_ManualDispatch_GetNextCallback"});
  find(calls.free_last_callback, {"SteamAPI_ManualDispatch_FreeLastCallback"});
  find(calls.call_result, {"SteamAPI_ManualDispatch_GetAPICallResult"});
  find(calls.user, {"SteamAPI_SteamUser_v023"});
  find(calls.logged_on, {"SteamAPI_ISteamUser_BLoggedOn"});
  // Valve's Linux library of this SDK still exports the apps interface as
  // version 8; BIsSubscribedApp is the same call in both.
  find(calls.apps, {"SteamAPI_SteamApps_v009", "SteamAPI_SteamApps_v008"});
  find(calls.is_subscribed_app, {"SteamAPI_ISteamApps_BIsSubscribedApp"});
  find(calls.ugc, {"SteamAPI_SteamUGC_v021"});
  find(calls.item_state, {"SteamAPI_ISteamUGC_GetItemState"});
  find(calls.item_install_info, {"SteamAPI_ISteamUGC_GetItemInstallInfo"});
  find(calls.item_download_info, {"SteamAPI_ISteamUGC_GetItemDownloadInfo"});
  find(calls.subscribe_item, {"SteamAPI_ISteamUGC_SubscribeItem"});
  find(calls.unsubscribe_item, {"SteamAPI_ISteamUGC_UnsubscribeItem"});
  find(calls.download_item, {"SteamAPI_ISteamUGC_DownloadItem"});
  find(calls.create_details_query, {"SteamAPI_ISteamUGC_CreateQueryUGCDetailsRequest"});
  find(calls.set_allow_cached_response, {"SteamAPI_ISteamUGC_SetAllowCachedResponse"});
  find(calls.send_query, {"SteamAPI_ISteamUGC_SendQueryUGCRequest"});
  find(calls.query_result, {"SteamAPI_ISteamUGC_GetQueryUGCResult"});
  find(calls.release_query, {"SteamAPI_ISteamUGC_ReleaseQueryUGCRequest"});
  if (!missing.empty())
    return std::unexpected(fmt::format("{} lacks {}", library.string(), fmt::join(missing, ", ")));
  return std::unique_ptr<SteamworksApi>(new SteamworksApi(*lib, calls));
}

InitOutcome SteamworksApi::init() {
  char message[sw::kErrMsgSize] = {};
  const int code = calls_.init_flat(message);
  message[sizeof message - 1] = '\0';
  if (code == 0) {
    calls_.dispatch_init();
    started_ = true;
  }
  return {code, std::string(message)};
}

void SteamworksApi::shutdown() {
  if (!started_) return;
  started_ = false;
  calls_.shutdown();
}

// Needs no start: it only looks for a running client.
bool SteamworksApi::steam_running() { return calls_.is_steam_running(); }

std::optional<std::string_view> SteamworksApi::missing_interface() {
  if (!started_) return std::nullopt;
  if (!calls_.user()) return "user";
  if (!calls_.apps()) return "apps";
  if (!calls_.ugc()) return "UGC";
  return std::nullopt;
}

// The interfaces are asked for afresh for each call; before a successful
// start there are none to ask, and one Steam didn't hand out is never
// called through.

bool SteamworksApi::logged_on() {
  sw::ISteamUser* user = started_ ? calls_.user() : nullptr;
  return user && calls_.logged_on(user);
}

bool SteamworksApi::owns_app(std::uint32_t app_id) {
  sw::ISteamApps* apps = started_ ? calls_.apps() : nullptr;
  return apps && calls_.is_subscribed_app(apps, app_id);
}

std::uint32_t SteamworksApi::item_state(WorkshopId id) {
  sw::ISteamUGC* ugc = started_ ? calls_.ugc() : nullptr;
  return ugc ? calls_.item_state(ugc, id) : 0;
}

std::optional<InstallInfo> SteamworksApi::item_install_info(WorkshopId id) {
  sw::ISteamUGC* ugc = started_ ? calls_.ugc() : nullptr;
  if (!ugc) return std::nullopt;
  std::uint64_t size = 0;
  std::uint32_t timestamp = 0;
  std::vector<char> folder(kFolderBufferSize, '\0');
  if (!calls_.item_install_info(ugc, id, &size, folder.data(), kFolderBufferSize, &timestamp))
    return std::nullopt;
  return InstallInfo{size, text_of(folder.data(), folder.size()), timestamp};
}

std::optional<DownloadInfo> SteamworksApi::item_download_info(WorkshopId id) {
  sw::ISteamUGC* ugc = started_ ? calls_.ugc() : nullptr;
  if (!ugc) return std::nullopt;
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  if (!calls_.item_download_info(ugc, id, &done, &total)) return std::nullopt;
  return DownloadInfo{done, total};
}

CallHandle SteamworksApi::subscribe_item(WorkshopId id) {
  sw::ISteamUGC* ugc = started_ ? calls_.ugc() : nullptr;
  return ugc ? calls_.subscribe_item(ugc, id) : 0;
}

CallHandle SteamworksApi::unsubscribe_item(WorkshopId id) {
  sw::ISteamUGC* ugc = started_ ? calls_.ugc() : nullptr;
  return ugc ? calls_.unsubscribe_item(ugc, id) : 0;
}

bool SteamworksApi::download_item(WorkshopId id, bool high_priority) {
  sw::ISteamUGC* ugc = started_ ? calls_.ugc() : nullptr;
  return ugc && calls_.download_item(ugc, id, high_priority);
}

QueryHandle SteamworksApi::create_details_query(std::span<const WorkshopId> ids) {
  sw::ISteamUGC* ugc = started_ ? calls_.ugc() : nullptr;
  if (!ugc) return kInvalidQueryHandle;
  // The call takes a writable array, though it only reads it.
  std::vector<sw::PublishedFileId_t> list(ids.begin(), ids.end());
  return calls_.create_details_query(ugc, list.data(), static_cast<std::uint32_t>(list.size()));
}

void SteamworksApi::set_allow_cached_response(QueryHandle query, std::uint32_t max_age_seconds) {
  if (sw::ISteamUGC* ugc = started_ ? calls_.ugc() : nullptr)
    (void)calls_.set_allow_cached_response(ugc, query, max_age_seconds);
}

CallHandle SteamworksApi::send_query(QueryHandle query) {
  sw::ISteamUGC* ugc = started_ ? calls_.ugc() : nullptr;
  return ugc ? calls_.send_query(ugc, query) : 0;
}

std::optional<QueryItemDetails> SteamworksApi::query_result(QueryHandle query, std::uint32_t index) {
  sw::ISteamUGC* ugc = started_ ? calls_.ugc() : nullptr;
  if (!ugc) return std::nullopt;
  // Room past the record: a library built from a later SDK may know members
  // that ours doesn't and write them too.
  struct Slot {
    sw::SteamUGCDetails_t details;
    unsigned char spare[4096];
  };
  auto slot = std::make_unique<Slot>();
  std::memset(slot.get(), 0, sizeof(Slot));
  if (!calls_.query_result(ugc, query, index, &slot->details)) return std::nullopt;
  const auto& d = slot->details;
  return QueryItemDetails{d.m_nPublishedFileId, d.m_eResult, d.m_rtimeUpdated,
                          text_of(d.m_rgchTitle, sizeof d.m_rgchTitle)};
}

void SteamworksApi::release_query(QueryHandle query) {
  if (sw::ISteamUGC* ugc = started_ ? calls_.ugc() : nullptr) (void)calls_.release_query(ugc, query);
}

void SteamworksApi::run_frame() {
  if (!started_) return;
  pipe_ = calls_.get_pipe();
  calls_.run_frame(pipe_);
}

std::optional<SteamMessage> SteamworksApi::next_callback() {
  if (!started_) return std::nullopt;
  // Room past the message, in case the library's own is laid out larger.
  struct alignas(8) Slot {
    sw::CallbackMsg_t msg;
    unsigned char spare[16];
  } slot;
  std::memset(&slot, 0, sizeof slot);
  if (!calls_.next_callback(pipe_, &slot.msg)) return std::nullopt;

  const std::uint8_t* param = slot.msg.m_pubParam;
  const std::size_t size = slot.msg.m_cubParam > 0 ? static_cast<std::size_t>(slot.msg.m_cubParam) : 0;
  SteamMessage message;
  message.callback_id = slot.msg.m_iCallback;
  if (message.callback_id == sw::kSteamAPICallCompleted) {
    auto done = read_record<sw::SteamAPICallCompleted_t>(param, size);
    completed_call_ = done.m_hAsyncCall;
    completed_size_ = done.m_cubParam;
    message.data = CallCompleted{done.m_hAsyncCall, done.m_iCallback};
  } else if (message.callback_id == sw::kDownloadItemResult) {
    auto result = read_record<sw::DownloadItemResult_t>(param, size);
    message.data = DownloadItemResult{result.m_unAppID, result.m_nPublishedFileId, result.m_eResult};
  }
  return message;
}

std::optional<CallResult> SteamworksApi::call_result(CallHandle call, int result_callback_id) {
  if (!started_ || call != completed_call_ || completed_size_ > kLargestResult) return std::nullopt;
  // Steam hands a result over only into a buffer of exactly its size, which
  // the completion message told.
  std::vector<std::uint8_t> buffer(completed_size_, 0);
  bool io_failure = false;
  if (!calls_.call_result(pipe_, call, buffer.data(), static_cast<int>(buffer.size()), result_callback_id,
                          &io_failure))
    return std::nullopt;
  CallResult result;
  result.io_failure = io_failure;
  switch (result_callback_id) {
    case sw::kRemoteStorageSubscribePublishedFileResult:
      result.result =
          read_record<sw::RemoteStorageSubscribePublishedFileResult_t>(buffer.data(), buffer.size()).m_eResult;
      break;
    case sw::kRemoteStorageUnsubscribePublishedFileResult:
      result.result =
          read_record<sw::RemoteStorageUnsubscribePublishedFileResult_t>(buffer.data(), buffer.size()).m_eResult;
      break;
    case sw::kSteamUGCQueryCompleted: {
      auto done = read_record<sw::SteamUGCQueryCompleted_t>(buffer.data(), buffer.size());
      result.result = done.m_eResult;
      result.results_returned = done.m_unNumResultsReturned;
      break;
    }
    default:
      // No call the helper makes answers with another record.
      return std::nullopt;
  }
  return result;
}

void SteamworksApi::free_last_callback() {
  if (!started_) return;
  completed_call_ = 0;
  completed_size_ = 0;
  calls_.free_last_callback(pipe_);
}

std::unique_ptr<SteamApi> open_steamworks_beside_program() {
  auto program = platform::program_path();
  if (!program)
    return std::make_unique<AbsentSteam>(1, fmt::format("can't find tarnwick-steam's own folder: {}", program.error()));
  auto api = SteamworksApi::load(program->parent_path() / kSteamworksLibrary);
  if (!api) return std::make_unique<AbsentSteam>(1, api.error());
  return std::move(*api);
}

}  // namespace vestrel_steam
