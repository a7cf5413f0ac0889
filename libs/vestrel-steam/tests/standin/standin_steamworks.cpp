// A stand-in for Valve's Steamworks library: the same flat calls under the
// same names, carried out by whichever Steam a test attaches (the simulated
// Steam, usually), so that the binding's calls, records and manual dispatch
// run end to end. With nothing attached it plays a small fixed world, for
// tests that start the built program beside it.
//
// Records are written byte by byte at the offsets of the Linux layout, spelt
// out here apart from the binding's own declarations, so that a wrong
// declaration there reads a wrong value. Breaches of the dispatch rules (a
// call before the start, a second message before the first was freed, a
// result fetched into a buffer of the wrong size, a call through an
// interface that wasn't handed out, a query never released) are kept as
// faults that a test reads with tarnwick_standin_faults().
//
// The setting TARNWICK_STANDIN (a JSON object) makes the library behave as
// Valve's does in situations the simulated Steam can't show, each as
// Valve's documentation or Valve's library itself describes it:
//   "start": "no_client"   SteamAPI_InitFlat fails as Valve's library does
//                          where it finds no client to load: a generic
//                          failure (1), "Failed to load module
//                          '$HOME/.steam/sdk64/steamclient.so'", and
//                          SteamAPI_IsSteamRunning false;
//   "null_interfaces": […]  of "user", "apps", "ugc": those accessors hand out
//                          NULL after a successful start, as for a client
//                          that doesn't know the interface version;
//   "refuse": […]          of "subscribe", "unsubscribe", "send_query": those
//                          calls answer k_uAPICallInvalid (0) at once, which
//                          no call result ever follows;
//   "subscribed": false    the fixed world's items are neither subscribed
//                          nor installed;
//   "journal": "file"      the start, the shutdown, every query created and
//                          released, every refusal and every fault are
//                          appended to that file, one line each, for tests
//                          that can only look from outside the process.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "steam_api.hpp"

namespace {

using namespace vestrel_steam;

constexpr std::int32_t kPipe = 7;
constexpr std::int32_t kUser = 1;
constexpr std::uint32_t kFolderBuffer = 4096;

// Sizes of the Linux records that calls results are fetched into.
constexpr int kSubscribeResultSize = 12;
constexpr int kQueryCompletedSize = 280;
constexpr std::size_t kDetailsSize = 9772;

void put32(void* at, std::size_t offset, std::uint32_t v) { std::memcpy(static_cast<char*>(at) + offset, &v, 4); }
void put64(void* at, std::size_t offset, std::uint64_t v) { std::memcpy(static_cast<char*>(at) + offset, &v, 8); }

// k_uAPICallInvalid: no call was made, and no result will follow.
constexpr std::uint64_t kAPICallInvalid = 0;
// k_UGCQueryHandleInvalid.
constexpr std::uint64_t kQueryHandleInvalid = UINT64_MAX;

struct Settings {
  bool no_client = false;
  std::set<std::string> null_interfaces;
  std::set<std::string> refused;
  bool subscribed = true;
  std::string journal;
  std::string problem;  // a setting that couldn't be read
};

Settings settings_from_environment() {
  Settings settings;
  const char* text = std::getenv("TARNWICK_STANDIN");
  if (!text || !*text) return settings;
  try {
    const auto j = nlohmann::json::parse(text);
    for (const auto& [key, value] : j.items()) {
      if (key == "start" && value == "no_client") settings.no_client = true;
      else if (key == "null_interfaces") settings.null_interfaces = value.get<std::set<std::string>>();
      else if (key == "refuse") settings.refused = value.get<std::set<std::string>>();
      else if (key == "subscribed") settings.subscribed = value.get<bool>();
      else if (key == "journal") settings.journal = value.get<std::string>();
      else settings.problem = "unknown key or value: " + key;
    }
  } catch (const std::exception& e) {
    settings.problem = e.what();
  }
  return settings;
}

// A world of its own: everyone signed in and owning the game, every item
// subscribed and installed (or, with "subscribed" false, none), and a client
// that answers no asynchronous call.
class FixedWorld final : public SteamApi {
 public:
  explicit FixedWorld(bool subscribed) : subscribed_(subscribed) {}
  InitOutcome init() override {
    const char* app = std::getenv("SteamAppId");
    if (!app || std::string(app) != "221100") return {1, "stand-in Steam: SteamAppId is not 221100"};
    return {0, ""};
  }
  void shutdown() override {}
  bool steam_running() override { return true; }
  std::optional<std::string_view> missing_interface() override { return std::nullopt; }
  bool logged_on() override { return true; }
  bool owns_app(std::uint32_t app) override { return app == kDayzAppId; }
  std::uint32_t item_state(WorkshopId) override { return subscribed_ ? 5 : 0; }
  std::optional<InstallInfo> item_install_info(WorkshopId id) override {
    if (!subscribed_) return std::nullopt;
    return InstallInfo{1000, "/standin/workshop/" + std::to_string(id), 1'700'000'000};
  }
  std::optional<DownloadInfo> item_download_info(WorkshopId) override { return std::nullopt; }
  CallHandle subscribe_item(WorkshopId) override { return next_call_++; }
  CallHandle unsubscribe_item(WorkshopId) override { return next_call_++; }
  bool download_item(WorkshopId, bool) override { return false; }
  QueryHandle create_details_query(std::span<const WorkshopId>) override { return next_query_++; }
  void set_allow_cached_response(QueryHandle, std::uint32_t) override {}
  CallHandle send_query(QueryHandle) override { return next_call_++; }
  std::optional<QueryItemDetails> query_result(QueryHandle, std::uint32_t) override { return std::nullopt; }
  void release_query(QueryHandle) override {}
  void run_frame() override {}
  std::optional<SteamMessage> next_callback() override { return std::nullopt; }
  std::optional<CallResult> call_result(CallHandle, int) override { return std::nullopt; }
  void free_last_callback() override {}

 private:
  bool subscribed_;
  CallHandle next_call_ = 1;
  QueryHandle next_query_ = 1;
};

struct Interface {
  char tag;
};
Interface user_interface{'u'}, apps_interface{'a'}, ugc_interface{'g'};

struct State {
  Settings settings = settings_from_environment();
  SteamApi* steam = nullptr;
  std::unique_ptr<SteamApi> fixed;
  bool started = false;
  bool dispatching = false;
  bool message_out = false;
  std::vector<std::uint8_t> param;  // the record of the message handed out
  std::map<CallHandle, WorkshopId> item_of_call;
  std::set<std::uint64_t> open_queries;
  std::string faults;
};

State& state() {
  static State s;
  return s;
}

SteamApi& steam() {
  auto& s = state();
  if (!s.steam) {
    s.fixed = std::make_unique<FixedWorld>(s.settings.subscribed);
    s.steam = s.fixed.get();
  }
  return *s.steam;
}

void note(const std::string& line) {
  const auto& path = state().settings.journal;
  if (path.empty()) return;
  std::ofstream(path, std::ios::app) << line << "\n";
}

void fault(const std::string& what) {
  state().faults += what + "\n";
  note("fault: " + what);
}

bool refused(const char* call) { return state().settings.refused.contains(call); }

// What an accessor hands out: nothing before a successful start, nor where
// the client is one that doesn't know the interface.
Interface* accessor(Interface& interface, const char* name) {
  const auto& s = state();
  return s.started && !s.settings.null_interfaces.contains(name) ? &interface : nullptr;
}

void check_pipe(std::int32_t pipe, const char* call) {
  if (!state().started) fault(std::string(call) + " before a successful start");
  if (pipe != kPipe) fault(std::string(call) + " on pipe " + std::to_string(pipe));
}

template <class I>
void check_self(I* self, I* expected, const char* call) {
  if (self != expected) fault(std::string(call) + " on the wrong interface");
}

}  // namespace

extern "C" {

// The test's handles: the Steam to carry the calls out, and what went wrong.
void tarnwick_standin_attach(SteamApi* steam) {
  auto& s = state();
  s = State{};
  s.steam = steam;
}
const char* tarnwick_standin_faults() { return state().faults.c_str(); }

int SteamAPI_InitFlat(char* message) {
  auto& s = state();
  note("SteamAPI_InitFlat");
  InitOutcome outcome;
  if (!s.settings.problem.empty()) {
    outcome = {1, "stand-in: TARNWICK_STANDIN: " + s.settings.problem};
  } else if (s.settings.no_client) {
    const char* home = std::getenv("HOME");
    outcome = {1, "Failed to load module '" + std::string(home ? home : "") + "/.steam/sdk64/steamclient.so'"};
  } else {
    outcome = steam().init();
  }
  std::memset(message, 0, 1024);
  std::strncpy(message, outcome.message.c_str(), 1023);
  s.started = outcome.code == 0;
  return outcome.code;
}

bool SteamAPI_IsSteamRunning() {
  // Asked with or without a start: it only looks for a client.
  return !state().settings.no_client && steam().steam_running();
}

void SteamAPI_ManualDispatch_Init() {
  if (!state().started) fault("SteamAPI_ManualDispatch_Init before a successful start");
  state().dispatching = true;
}

void SteamAPI_Shutdown() {
  auto& s = state();
  note("SteamAPI_Shutdown");
  if (!s.started) fault("SteamAPI_Shutdown without a start");
  for (auto query : s.open_queries) fault("query " + std::to_string(query) + " never released");
  s.open_queries.clear();
  s.started = false;
  steam().shutdown();
}

std::int32_t SteamAPI_GetHSteamPipe() { return state().started ? kPipe : 0; }

void SteamAPI_ManualDispatch_RunFrame(std::int32_t pipe) {
  check_pipe(pipe, "SteamAPI_ManualDispatch_RunFrame");
  if (!state().dispatching) fault("SteamAPI_ManualDispatch_RunFrame without manual dispatch");
  steam().run_frame();
}

bool SteamAPI_ManualDispatch_GetNextCallback(std::int32_t pipe, void* msg) {
  auto& s = state();
  check_pipe(pipe, "SteamAPI_ManualDispatch_GetNextCallback");
  if (s.message_out) fault("SteamAPI_ManualDispatch_GetNextCallback before the last one was freed");
  auto message = steam().next_callback();
  if (!message) return false;
  s.param.clear();
  if (const auto* done = std::get_if<CallCompleted>(&message->data)) {
    s.param.resize(16);
    const int size = done->result_callback_id == 3401 ? kQueryCompletedSize : kSubscribeResultSize;
    put64(s.param.data(), 0, done->call);
    put32(s.param.data(), 8, static_cast<std::uint32_t>(done->result_callback_id));
    put32(s.param.data(), 12, size);
  } else if (const auto* result = std::get_if<DownloadItemResult>(&message->data)) {
    s.param.resize(16);
    put32(s.param.data(), 0, result->app_id);
    put64(s.param.data(), 4, result->item);
    put32(s.param.data(), 12, static_cast<std::uint32_t>(result->result));
  }
  std::uint8_t* data = s.param.data();
  put32(msg, 0, kUser);
  put32(msg, 4, static_cast<std::uint32_t>(message->callback_id));
  std::memcpy(static_cast<char*>(msg) + 8, &data, sizeof data);
  put32(msg, 16, static_cast<std::uint32_t>(s.param.size()));
  s.message_out = true;
  return true;
}

void SteamAPI_ManualDispatch_FreeLastCallback(std::int32_t pipe) {
  auto& s = state();
  check_pipe(pipe, "SteamAPI_ManualDispatch_FreeLastCallback");
  if (!s.message_out) fault("SteamAPI_ManualDispatch_FreeLastCallback with no message out");
  s.message_out = false;
  // Whoever still reads the freed record reads rubbish.
  if (!s.param.empty()) std::memset(s.param.data(), 0xEE, s.param.size());
  steam().free_last_callback();
}

bool SteamAPI_ManualDispatch_GetAPICallResult(std::int32_t pipe, std::uint64_t call, void* out, int size,
                                              int callback, bool* failed) {
  auto& s = state();
  check_pipe(pipe, "SteamAPI_ManualDispatch_GetAPICallResult");
  const int expected = callback == 3401 ? kQueryCompletedSize : kSubscribeResultSize;
  if (size != expected) {
    // Steam hands a result over only into a buffer of the record's size.
    fault("call result " + std::to_string(callback) + " asked for with " + std::to_string(size) + " bytes");
    return false;
  }
  auto result = steam().call_result(call, callback);
  if (!result) return false;
  std::memset(out, 0, static_cast<std::size_t>(size));
  if (callback == 3401) {
    put64(out, 0, 0);
    put32(out, 8, static_cast<std::uint32_t>(result->result));
    put32(out, 12, result->results_returned);
    put32(out, 16, result->results_returned);
  } else {
    put32(out, 0, static_cast<std::uint32_t>(result->result));
    put64(out, 4, s.item_of_call[call]);
  }
  *failed = result->io_failure;
  return true;
}

Interface* SteamAPI_SteamUser_v023() { return accessor(user_interface, "user"); }
Interface* SteamAPI_SteamApps_v008() { return accessor(apps_interface, "apps"); }
#if defined(STANDIN_OLDER_SDK)
Interface* SteamAPI_SteamUGC_v020() { return accessor(ugc_interface, "ugc"); }
#else
Interface* SteamAPI_SteamUGC_v021() { return accessor(ugc_interface, "ugc"); }
#endif

bool SteamAPI_ISteamUser_BLoggedOn(Interface* self) {
  check_self(self, &user_interface, "SteamAPI_ISteamUser_BLoggedOn");
  return steam().logged_on();
}

bool SteamAPI_ISteamApps_BIsSubscribedApp(Interface* self, std::uint32_t app) {
  check_self(self, &apps_interface, "SteamAPI_ISteamApps_BIsSubscribedApp");
  return steam().owns_app(app);
}

std::uint32_t SteamAPI_ISteamUGC_GetItemState(Interface* self, std::uint64_t id) {
  check_self(self, &ugc_interface, "SteamAPI_ISteamUGC_GetItemState");
  return steam().item_state(id);
}

bool SteamAPI_ISteamUGC_GetItemInstallInfo(Interface* self, std::uint64_t id, std::uint64_t* size,
                                           char* folder, std::uint32_t folder_size, std::uint32_t* timestamp) {
  check_self(self, &ugc_interface, "SteamAPI_ISteamUGC_GetItemInstallInfo");
  if (folder_size != kFolderBuffer) fault("install folder buffer of " + std::to_string(folder_size) + " bytes");
  auto info = steam().item_install_info(id);
  if (!info) return false;
  // Filled to the brim: whatever the buffer holds past the text is not ours to read.
  std::memset(folder, 'X', folder_size);
  const std::size_t n = std::min<std::size_t>(info->folder.size(), folder_size - 1);
  std::memcpy(folder, info->folder.data(), n);
  folder[n] = '\0';
  *size = info->size_on_disk;
  *timestamp = info->timestamp;
  return true;
}

bool SteamAPI_ISteamUGC_GetItemDownloadInfo(Interface* self, std::uint64_t id, std::uint64_t* done,
                                            std::uint64_t* total) {
  check_self(self, &ugc_interface, "SteamAPI_ISteamUGC_GetItemDownloadInfo");
  auto info = steam().item_download_info(id);
  if (!info) return false;
  *done = info->downloaded;
  *total = info->total;
  return true;
}

std::uint64_t SteamAPI_ISteamUGC_SubscribeItem(Interface* self, std::uint64_t id) {
  check_self(self, &ugc_interface, "SteamAPI_ISteamUGC_SubscribeItem");
  if (refused("subscribe")) {
    note("SteamAPI_ISteamUGC_SubscribeItem refused");
    return kAPICallInvalid;
  }
  const CallHandle call = steam().subscribe_item(id);
  state().item_of_call[call] = id;
  return call;
}

std::uint64_t SteamAPI_ISteamUGC_UnsubscribeItem(Interface* self, std::uint64_t id) {
  check_self(self, &ugc_interface, "SteamAPI_ISteamUGC_UnsubscribeItem");
  if (refused("unsubscribe")) {
    note("SteamAPI_ISteamUGC_UnsubscribeItem refused");
    return kAPICallInvalid;
  }
  const CallHandle call = steam().unsubscribe_item(id);
  state().item_of_call[call] = id;
  return call;
}

bool SteamAPI_ISteamUGC_DownloadItem(Interface* self, std::uint64_t id, bool high_priority) {
  check_self(self, &ugc_interface, "SteamAPI_ISteamUGC_DownloadItem");
  if (!high_priority) fault("download of " + std::to_string(id) + " without high priority");
  return steam().download_item(id, high_priority);
}

std::uint64_t SteamAPI_ISteamUGC_CreateQueryUGCDetailsRequest(Interface* self, std::uint64_t* ids,
                                                              std::uint32_t count) {
  check_self(self, &ugc_interface, "SteamAPI_ISteamUGC_CreateQueryUGCDetailsRequest");
  const QueryHandle query = steam().create_details_query(std::span<const WorkshopId>(ids, count));
  if (query != kQueryHandleInvalid) {
    state().open_queries.insert(query);
    note("query " + std::to_string(query) + " created");
  }
  return query;
}

bool SteamAPI_ISteamUGC_SetAllowCachedResponse(Interface* self, std::uint64_t query, std::uint32_t age) {
  check_self(self, &ugc_interface, "SteamAPI_ISteamUGC_SetAllowCachedResponse");
  steam().set_allow_cached_response(query, age);
  return true;
}

std::uint64_t SteamAPI_ISteamUGC_SendQueryUGCRequest(Interface* self, std::uint64_t query) {
  check_self(self, &ugc_interface, "SteamAPI_ISteamUGC_SendQueryUGCRequest");
  // Valve's documentation: k_uAPICallInvalid for a handle that isn't a
  // query; the query stays to be released either way.
  if (!state().open_queries.contains(query)) {
    fault("query " + std::to_string(query) + " sent, which is not open");
    return kAPICallInvalid;
  }
  if (refused("send_query")) {
    note("SteamAPI_ISteamUGC_SendQueryUGCRequest refused");
    return kAPICallInvalid;
  }
  return steam().send_query(query);
}

bool SteamAPI_ISteamUGC_GetQueryUGCResult(Interface* self, std::uint64_t query, std::uint32_t index,
                                          void* details) {
  check_self(self, &ugc_interface, "SteamAPI_ISteamUGC_GetQueryUGCResult");
  auto d = steam().query_result(query, index);
  if (!d) return false;
  std::memset(details, 0, kDetailsSize);
  put64(details, 0, d->id);
  put32(details, 8, static_cast<std::uint32_t>(d->result));
  std::memcpy(static_cast<char*>(details) + 24, d->title.data(), std::min<std::size_t>(d->title.size(), 128));
  // The times around the update time differ from it, so a record read at
  // another packing's offsets gives a different answer.
  put32(details, 8164, 1);  // created
  put32(details, 8168, d->time_updated);
  put32(details, 8172, 2);  // added to the user's list
  return true;
}

bool SteamAPI_ISteamUGC_ReleaseQueryUGCRequest(Interface* self, std::uint64_t query) {
  check_self(self, &ugc_interface, "SteamAPI_ISteamUGC_ReleaseQueryUGCRequest");
  if (state().open_queries.erase(query) == 0)
    fault("query " + std::to_string(query) + " released, which is not open");
  else
    note("query " + std::to_string(query) + " released");
  steam().release_query(query);
  return true;
}

}  // extern "C"
