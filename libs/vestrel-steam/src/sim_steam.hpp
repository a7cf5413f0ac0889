#pragma once
// A simulated Steam client behind the SteamApi interface: Workshop items and
// their states come from a scenario (JSON, format in this library's README),
// answers arrive after delays measured on the shared clock, and downloads
// grow, stall or fail as the scenario says.
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "clock.hpp"
#include "steam_api.hpp"

namespace vestrel_steam {

// The setting that names the scenario file; without it the real Steam is asked.
inline constexpr std::string_view kScenarioSetting = "TARNWICK_STEAM_SIM";
inline constexpr std::string_view kScenarioSettingOld = "VESTREL_STEAM_SIM";

// How Steam answers one kind of asynchronous call.
struct SimAnswer {
  bool never = false;  // the call is never answered
  int result = kResultOk;
  bool io_failure = false;
  Clock::Duration after = std::chrono::milliseconds(200);
  bool refused = false;  // the call is refused outright: no call handle
};

// What happens when the helper asks Steam to download an item.
struct SimDownload {
  bool accept = true;  // download_item's answer
  bool starts = true;  // false: accepted, and then nothing ever happens
  Clock::Duration queued = std::chrono::milliseconds(200);  // pending before bytes flow
  Clock::Duration takes = std::chrono::seconds(2);          // first byte to installed
  std::uint64_t bytes = 50'000'000;
  std::optional<std::uint64_t> stall_at;  // bytes stop growing here for good
  std::vector<int> errors;                // result codes of the first attempts
};

struct SimItem {
  WorkshopId id = 0;
  // This machine's copy, as Steam knows it.
  bool subscribed = false;
  bool installed = false;
  bool needs_update = false;
  bool install_info = true;  // false: installed, yet Steam gives no install info
  std::string folder;        // empty: the workshop folder plus the id
  std::uint64_t size_on_disk = 0;
  std::uint32_t timestamp = 0;
  // The Workshop's copy.
  bool listed = true;  // false: removed or private, details queries omit it
  std::string title;   // empty: "Workshop item {id}"
  std::uint32_t time_updated = 1'700'000'000;
  SimAnswer subscribe;
  SimAnswer unsubscribe;
  SimDownload download;
};

struct SimScenario {
  double time_scale = 1.0;
  int init_code = 0;
  std::string init_message;
  bool steam_running = true;  // what Steam says when asked whether it runs
  bool logged_on = true;
  bool owns_dayz = true;
  bool answers = true;  // false: a client that never answers anything
  SimAnswer details{false, kResultOk, false, std::chrono::milliseconds(300)};
  bool details_create_fails = false;
  std::string workshop_folder = "/sim/steamapps/workshop/content/221100";
  // A Steam library on disk: when set, a finished download leaves the item's
  // content folder and manifest records there, as Steam would, and the
  // workshop folder defaults to the library's.
  std::filesystem::path library;
  std::filesystem::path state_file;  // empty: nothing is kept between runs
  SimItem default_item;              // for ids the scenario doesn't list
  std::vector<SimItem> items;
};

std::expected<SimScenario, std::string> read_scenario(std::string_view json_text);

class SimSteam final : public SteamApi {
 public:
  SimSteam(SimScenario scenario, Clock& clock);

  InitOutcome init() override;
  void shutdown() override;
  bool steam_running() override { return scenario_.steam_running; }
  std::optional<std::string_view> missing_interface() override { return std::nullopt; }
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

  // What the helper asked of Steam, one line per call that changes or starts
  // something ("init", "subscribe 5", "download 5", "query 50", "shutdown").
  const std::vector<std::string>& journal() const { return journal_; }
  // A download result as Steam would send it, for any app.
  void push_download_result(std::uint32_t app_id, WorkshopId id, int result);
  // Queries created and not yet released.
  std::size_t open_queries() const { return queries_.size(); }
  // Calls a real client takes as the caller's error, one line each ("query 3
  // released, which is not open"); they are also told through the diag.
  const std::vector<std::string>& faults() const { return faults_; }
  // Where problems writing the library's files are told.
  void set_diag(std::function<void(std::string_view)> diag) { diag_ = std::move(diag); }

 private:
  enum class Transfer { Idle, Queued, Running };
  struct Item {
    SimItem setup;
    Transfer transfer = Transfer::Idle;
    Clock::Instant running_since{};
    std::size_t attempts = 0;
  };
  struct Query {
    std::vector<WorkshopId> ids;
    std::vector<QueryItemDetails> results;
  };

  Item& item(WorkshopId id);
  std::uint64_t bytes_now(const Item& item, Clock::Instant now) const;
  // Runs every scheduled step that is due, in time order.
  void advance();
  void at(Clock::Instant when, std::function<void()> step);
  CallHandle answer_later(const SimAnswer& answer, int result_callback_id,
                          std::function<void(CallResult&)> on_answer);
  void finish_download(WorkshopId id);
  // Installed, and as far as Steam knows the Workshop's newest version.
  bool is_current(const SimItem& setup) const;
  void take_stock();
  void fault(std::string what);
  void load_state();
  void save_state();

  SimScenario scenario_;
  Clock& clock_;
  std::map<WorkshopId, Item> items_;
  std::multimap<Clock::Instant, std::function<void()>> timeline_;
  std::deque<SteamMessage> messages_;
  std::map<CallHandle, CallResult> results_;
  std::map<QueryHandle, Query> queries_;
  CallHandle next_call_ = 1;
  QueryHandle next_query_ = 1;
  std::vector<std::string> journal_;
  std::vector<std::string> faults_;
  std::function<void(std::string_view)> diag_;
};

}  // namespace vestrel_steam

namespace vestrel_steam {

// A Steam that isn't there: start-up fails with `code` and `message`.
class AbsentSteam final : public SteamApi {
 public:
  AbsentSteam(int code, std::string message) : code_(code), message_(std::move(message)) {}
  InitOutcome init() override { return {code_, message_}; }
  void shutdown() override {}
  // Without Valve's library nothing can tell; the failure is ours, so it is
  // never put down to Steam not running.
  bool steam_running() override { return true; }
  std::optional<std::string_view> missing_interface() override { return std::nullopt; }
  bool logged_on() override { return false; }
  bool owns_app(std::uint32_t) override { return false; }
  std::uint32_t item_state(WorkshopId) override { return 0; }
  std::optional<InstallInfo> item_install_info(WorkshopId) override { return std::nullopt; }
  std::optional<DownloadInfo> item_download_info(WorkshopId) override { return std::nullopt; }
  CallHandle subscribe_item(WorkshopId) override { return 0; }
  CallHandle unsubscribe_item(WorkshopId) override { return 0; }
  bool download_item(WorkshopId, bool) override { return false; }
  QueryHandle create_details_query(std::span<const WorkshopId>) override { return kInvalidQueryHandle; }
  void set_allow_cached_response(QueryHandle, std::uint32_t) override {}
  CallHandle send_query(QueryHandle) override { return 0; }
  std::optional<QueryItemDetails> query_result(QueryHandle, std::uint32_t) override { return std::nullopt; }
  void release_query(QueryHandle) override {}
  void run_frame() override {}
  std::optional<SteamMessage> next_callback() override { return std::nullopt; }
  std::optional<CallResult> call_result(CallHandle, int) override { return std::nullopt; }
  void free_last_callback() override {}

 private:
  int code_;
  std::string message_;
};

// The Steam layer of the program: the Steam it talks to and the clock it
// runs on (steam_layer.hpp picks one).
struct SteamLayer {
  std::unique_ptr<Clock> clock;
  std::unique_ptr<SteamApi> api;
};
// The simulated Steam of the scenario in `scenario_file`, on a clock running
// at the scenario's pace. Problems with the scenario are told through `diag`.
SteamLayer open_sim_steam_layer(const std::string& scenario_file,
                                const std::function<void(std::string_view)>& diag);

}  // namespace vestrel_steam
