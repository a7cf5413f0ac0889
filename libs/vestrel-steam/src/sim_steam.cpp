#include "sim_steam.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/env.hpp"
#include "platform/fs.hpp"
#include "sim_files.hpp"

namespace vestrel_steam {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;

// Callback ids of the call results; the helper only passes them back.
constexpr int kSubscribeResultId = 1313;
constexpr int kUnsubscribeResultId = 1315;
constexpr int kQueryCompletedId = 3401;

constexpr int kResultInvalidParam = 8;
constexpr std::uint64_t kStateFileLimit = 16 * 1024 * 1024;

// The item's install folder: its own, else the scenario's workshop folder
// and its id.
std::string install_folder(const SimScenario& scenario, const SimItem& setup, WorkshopId id) {
  return setup.folder.empty() ? fmt::format("{}/{}", scenario.workshop_folder, id) : setup.folder;
}

// The item's Workshop title: its own, else "Workshop item {id}".
std::string item_title(const SimItem& setup, WorkshopId id) {
  return setup.title.empty() ? fmt::format("Workshop item {}", id) : setup.title;
}

// Scenario reading: every key is known, so a misspelt one is reported rather
// than silently ignored.
void check_keys(const json& obj, std::initializer_list<std::string_view> known,
                std::string_view where) {
  if (!obj.is_object()) throw std::runtime_error(fmt::format("{} must be an object", where));
  for (const auto& [key, value] : obj.items()) {
    if (std::ranges::find(known, key) == known.end())
      throw std::runtime_error(fmt::format("{}: unknown key \"{}\"", where, key));
  }
}

template <class T>
void take(const json& obj, std::string_view key, T& into) {
  if (auto it = obj.find(key); it != obj.end()) into = it->get<T>();
}

void take_ms(const json& obj, std::string_view key, Clock::Duration& into) {
  if (auto it = obj.find(key); it != obj.end()) into = milliseconds(it->get<std::int64_t>());
}

SimAnswer read_answer(const json& j, SimAnswer answer, std::string_view where) {
  if (j.is_string()) {
    const auto text = j.get<std::string>();
    if (text != "never" && text != "refused")
      throw std::runtime_error(
          fmt::format("{}: the only texts allowed are \"never\" and \"refused\"", where));
    answer.never = text == "never";
    answer.refused = text == "refused";
    return answer;
  }
  check_keys(j, {"after_ms", "result", "io_failure"}, where);
  answer.never = false;
  answer.refused = false;
  take_ms(j, "after_ms", answer.after);
  take(j, "result", answer.result);
  take(j, "io_failure", answer.io_failure);
  return answer;
}

SimItem read_item(const json& j, SimItem item, bool needs_id, std::string_view where) {
  check_keys(j,
             {"id", "subscribed", "installed", "needs_update", "install_info", "folder",
              "size_on_disk", "timestamp", "listed", "title", "time_updated", "subscribe",
              "unsubscribe", "download"},
             where);
  if (needs_id) {
    if (!j.contains("id")) throw std::runtime_error(fmt::format("{}: missing \"id\"", where));
    item.id = j.at("id").get<WorkshopId>();
  }
  take(j, "subscribed", item.subscribed);
  take(j, "installed", item.installed);
  take(j, "needs_update", item.needs_update);
  take(j, "install_info", item.install_info);
  take(j, "folder", item.folder);
  take(j, "size_on_disk", item.size_on_disk);
  take(j, "timestamp", item.timestamp);
  take(j, "listed", item.listed);
  take(j, "title", item.title);
  take(j, "time_updated", item.time_updated);
  if (j.contains("subscribe"))
    item.subscribe = read_answer(j["subscribe"], item.subscribe, fmt::format("{}.subscribe", where));
  if (j.contains("unsubscribe"))
    item.unsubscribe =
        read_answer(j["unsubscribe"], item.unsubscribe, fmt::format("{}.unsubscribe", where));
  if (j.contains("download")) {
    const json& d = j["download"];
    check_keys(d, {"accept", "starts", "queued_ms", "takes_ms", "bytes", "stall_at", "errors"},
               fmt::format("{}.download", where));
    take(d, "accept", item.download.accept);
    take(d, "starts", item.download.starts);
    take_ms(d, "queued_ms", item.download.queued);
    take_ms(d, "takes_ms", item.download.takes);
    take(d, "bytes", item.download.bytes);
    if (d.contains("stall_at")) item.download.stall_at = d["stall_at"].get<std::uint64_t>();
    take(d, "errors", item.download.errors);
  }
  return item;
}

}  // namespace

std::expected<SimScenario, std::string> read_scenario(std::string_view json_text) {
  try {
    json j = json::parse(json_text);
    check_keys(j,
               {"time_scale", "steam", "init_message", "logged_on", "owns_dayz", "answers",
                "details", "details_create_fails", "workshop_folder", "library", "state_file",
                "default_item", "items"},
               "scenario");
    SimScenario s;
    take(j, "time_scale", s.time_scale);
    if (!(s.time_scale > 0)) throw std::runtime_error("time_scale must be above 0");
    if (j.contains("steam")) {
      static constexpr std::pair<std::string_view, int> kStates[] = {
          {"running", 0},          {"failed", 1},    {"not_running", 2},
          {"version_mismatch", 3}, {"no_client", 1}};
      auto state = j["steam"].get<std::string>();
      auto it = std::ranges::find(kStates, state, &std::pair<std::string_view, int>::first);
      if (it == std::end(kStates))
        throw std::runtime_error(fmt::format("steam: unknown state \"{}\"", state));
      s.init_code = it->second;
      s.steam_running = state != "not_running" && state != "no_client";
      // What Valve's library says when it finds no client to load.
      if (state == "no_client")
        s.init_message = "Failed to load module '/sim/.steam/sdk64/steamclient.so'";
    }
    take(j, "init_message", s.init_message);
    take(j, "logged_on", s.logged_on);
    take(j, "owns_dayz", s.owns_dayz);
    take(j, "answers", s.answers);
    if (j.contains("details")) s.details = read_answer(j["details"], s.details, "details");
    take(j, "details_create_fails", s.details_create_fails);
    if (j.contains("library")) {
      s.library = j["library"].get<std::string>();
      s.workshop_folder = (s.library / "steamapps" / "workshop" / "content" / "221100").string();
    }
    take(j, "workshop_folder", s.workshop_folder);
    if (j.contains("state_file")) s.state_file = j["state_file"].get<std::string>();
    if (j.contains("default_item"))
      s.default_item = read_item(j["default_item"], s.default_item, false, "default_item");
    if (j.contains("items")) {
      std::size_t n = 0;
      for (const auto& entry : j["items"]) {
        s.items.push_back(read_item(entry, s.default_item, true, fmt::format("items[{}]", n++)));
      }
    }
    return s;
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

SimSteam::SimSteam(SimScenario scenario, Clock& clock)
    : scenario_(std::move(scenario)), clock_(clock) {
  for (const auto& setup : scenario_.items) items_[setup.id] = Item{setup};
  load_state();
}

SimSteam::Item& SimSteam::item(WorkshopId id) {
  auto it = items_.find(id);
  if (it == items_.end()) {
    SimItem setup = scenario_.default_item;
    setup.id = id;
    it = items_.emplace(id, Item{setup}).first;
  }
  return it->second;
}

void SimSteam::at(Clock::Instant when, std::function<void()> step) {
  timeline_.emplace(when, std::move(step));
}

void SimSteam::advance() {
  const auto now = clock_.now();
  while (!timeline_.empty() && timeline_.begin()->first <= now) {
    auto node = timeline_.extract(timeline_.begin());
    node.mapped()();
  }
}

CallHandle SimSteam::answer_later(const SimAnswer& answer, int result_callback_id,
                                  std::function<void(CallResult&)> on_answer) {
  if (answer.refused) return kInvalidCall;
  const CallHandle call = next_call_++;
  if (!scenario_.answers || answer.never) return call;
  CallResult result{answer.io_failure, answer.result, 0};
  at(clock_.now() + answer.after, [this, call, result, result_callback_id, on_answer]() mutable {
    on_answer(result);
    results_[call] = result;
    messages_.push_back({kCallbackCallCompleted, CallCompleted{call, result_callback_id}});
  });
  return call;
}

InitOutcome SimSteam::init() {
  journal_.emplace_back("init");
  take_stock();
  // Like the real client, Steam needs to be told which game it runs for.
  if (platform::get_env("SteamAppId") != "221100")
    return {1, "no app id: SteamAppId is not set to 221100"};
  return {scenario_.init_code, scenario_.init_message};
}

void SimSteam::shutdown() { journal_.emplace_back("shutdown"); }

bool SimSteam::is_current(const SimItem& setup) const {
  return setup.installed && !setup.needs_update && setup.timestamp >= setup.time_updated;
}

// Steam reads which items it has installed as the game starts, and keeps to
// that for the session: an item whose folder has gone from disk since is one
// it no longer has. Only a simulation with a library on disk can tell.
void SimSteam::take_stock() {
  if (scenario_.library.empty()) return;
  bool changed = false;
  for (auto& [id, it] : items_) {
    if (!it.setup.installed) continue;
    std::error_code ec;
    if (std::filesystem::exists(install_folder(scenario_, it.setup, id), ec) || ec) continue;
    it.setup.installed = false;
    it.setup.needs_update = false;
    it.setup.size_on_disk = 0;
    it.setup.timestamp = 0;
    changed = true;
  }
  if (changed) save_state();
}

bool SimSteam::logged_on() { return scenario_.logged_on; }

bool SimSteam::owns_app(std::uint32_t app_id) {
  return scenario_.owns_dayz && app_id == kDayzAppId;
}

std::uint64_t SimSteam::bytes_now(const Item& it, Clock::Instant now) const {
  if (it.transfer != Transfer::Running) return 0;
  const auto total = it.setup.download.bytes;
  const auto elapsed = now - it.running_since;
  const auto takes = it.setup.download.takes;
  std::uint64_t bytes = total;
  if (takes.count() > 0 && elapsed < takes) {
    bytes = static_cast<std::uint64_t>(static_cast<double>(total) *
                                       (static_cast<double>(elapsed.count()) /
                                        static_cast<double>(takes.count())));
  }
  if (it.setup.download.stall_at) bytes = std::min(bytes, *it.setup.download.stall_at);
  return bytes;
}

std::uint32_t SimSteam::item_state(WorkshopId id) {
  advance();
  const auto& it = item(id);
  std::uint32_t state = 0;
  if (it.setup.subscribed) state |= kStateSubscribed;
  if (it.setup.installed) state |= kStateInstalled;
  if (it.setup.needs_update || (it.setup.installed && it.transfer != Transfer::Idle))
    state |= kStateNeedsUpdate;
  if (it.transfer == Transfer::Running) state |= kStateDownloading;
  if (it.transfer == Transfer::Queued) state |= kStatePending;
  return state;
}

std::optional<InstallInfo> SimSteam::item_install_info(WorkshopId id) {
  advance();
  const auto& it = item(id);
  if (!it.setup.installed || !it.setup.install_info) return std::nullopt;
  return InstallInfo{it.setup.size_on_disk, install_folder(scenario_, it.setup, id), it.setup.timestamp};
}

std::optional<DownloadInfo> SimSteam::item_download_info(WorkshopId id) {
  advance();
  const auto& it = item(id);
  if (it.transfer == Transfer::Idle) return std::nullopt;
  return DownloadInfo{bytes_now(it, clock_.now()), it.setup.download.bytes};
}

CallHandle SimSteam::subscribe_item(WorkshopId id) {
  advance();
  journal_.push_back(fmt::format("subscribe {}", id));
  return answer_later(item(id).setup.subscribe, kSubscribeResultId, [this, id](CallResult& r) {
    if (r.io_failure || r.result != kResultOk) return;
    item(id).setup.subscribed = true;
    save_state();
  });
}

CallHandle SimSteam::unsubscribe_item(WorkshopId id) {
  advance();
  journal_.push_back(fmt::format("unsubscribe {}", id));
  return answer_later(item(id).setup.unsubscribe, kUnsubscribeResultId,
                      [this, id](CallResult& r) {
                        if (r.io_failure || r.result != kResultOk) return;
                        item(id).setup.subscribed = false;
                        save_state();
                      });
}

bool SimSteam::download_item(WorkshopId id, bool /*high_priority*/) {
  advance();
  journal_.push_back(fmt::format("download {}", id));
  auto& it = item(id);
  const auto& plan = it.setup.download;
  if (!plan.accept) return false;
  if (!scenario_.answers || it.transfer != Transfer::Idle) return true;
  if (is_current(it.setup)) {
    // Steam's copy is the Workshop's newest as far as Steam knows: it checks
    // nothing on disk and answers at once that the item is there, its files
    // as they are (what Steam didn't write, it doesn't know of).
    at(clock_.now() + plan.queued, [this, id] { push_download_result(kDayzAppId, id, kResultOk); });
    return true;
  }
  if (!plan.starts) return true;
  const std::size_t attempt = it.attempts++;
  it.transfer = Transfer::Queued;
  const auto begins = clock_.now() + plan.queued;
  at(begins, [this, id, attempt, begins] {
    auto& it = item(id);
    const auto& plan = it.setup.download;
    if (attempt < plan.errors.size()) {
      it.transfer = Transfer::Idle;
      push_download_result(kDayzAppId, id, plan.errors[attempt]);
      return;
    }
    it.transfer = Transfer::Running;
    it.running_since = begins;
    if (!plan.stall_at || *plan.stall_at >= plan.bytes)
      at(begins + plan.takes, [this, id] { finish_download(id); });
  });
  return true;
}

void SimSteam::finish_download(WorkshopId id) {
  auto& it = item(id);
  it.transfer = Transfer::Idle;
  it.setup.installed = true;
  it.setup.needs_update = false;
  it.setup.timestamp = it.setup.time_updated;
  it.setup.size_on_disk = it.setup.download.bytes;
  if (!scenario_.library.empty()) {
    const InstalledFiles files{scenario_.library, install_folder(scenario_, it.setup, id), id,
                               item_title(it.setup, id), it.setup.size_on_disk, it.setup.timestamp};
    if (auto written = write_installed_item(files); !written && diag_)
      diag_(fmt::format("simulated Steam couldn't write item {}: {}", id, written.error()));
  }
  push_download_result(kDayzAppId, id, kResultOk);
  save_state();
}

void SimSteam::push_download_result(std::uint32_t app_id, WorkshopId id, int result) {
  messages_.push_back({kCallbackDownloadItemResult, DownloadItemResult{app_id, id, result}});
}

QueryHandle SimSteam::create_details_query(std::span<const WorkshopId> ids) {
  advance();
  journal_.push_back(fmt::format("query {}", ids.size()));
  if (scenario_.details_create_fails || ids.empty() || ids.size() > 50) return kInvalidQueryHandle;
  const QueryHandle query = next_query_++;
  queries_[query] = Query{{ids.begin(), ids.end()}, {}};
  return query;
}

void SimSteam::set_allow_cached_response(QueryHandle, std::uint32_t) {}

CallHandle SimSteam::send_query(QueryHandle query) {
  advance();
  SimAnswer answer = scenario_.details;
  if (!queries_.contains(query)) answer.result = kResultInvalidParam;
  // The results are those of the moment the answer arrives.
  return answer_later(answer, kQueryCompletedId, [this, query](CallResult& r) {
    auto q = queries_.find(query);
    if (q == queries_.end() || r.io_failure || r.result != kResultOk) return;
    q->second.results.clear();
    for (auto id : q->second.ids) {
      const auto& setup = item(id).setup;
      if (!setup.listed) continue;
      q->second.results.push_back({id, kResultOk, setup.time_updated, item_title(setup, id)});
    }
    r.results_returned = static_cast<std::uint32_t>(q->second.results.size());
  });
}

std::optional<QueryItemDetails> SimSteam::query_result(QueryHandle query, std::uint32_t index) {
  auto q = queries_.find(query);
  if (q == queries_.end() || index >= q->second.results.size()) return std::nullopt;
  return q->second.results[index];
}

// A handle stops being a query once released: releasing it again, or one
// never created, is the caller's error, whatever the real client then does.
void SimSteam::release_query(QueryHandle query) {
  if (queries_.erase(query) == 0) fault(fmt::format("query {} released, which is not open", query));
}

void SimSteam::fault(std::string what) {
  if (diag_) diag_(fmt::format("simulated Steam: fault: {}", what));
  faults_.push_back(std::move(what));
}

void SimSteam::run_frame() { advance(); }

std::optional<SteamMessage> SimSteam::next_callback() {
  if (messages_.empty()) return std::nullopt;
  SteamMessage message = std::move(messages_.front());
  messages_.pop_front();
  return message;
}

std::optional<CallResult> SimSteam::call_result(CallHandle call, int) {
  auto it = results_.find(call);
  if (it == results_.end()) return std::nullopt;
  CallResult result = it->second;
  results_.erase(it);
  return result;
}

void SimSteam::free_last_callback() {}

// The world after this run, so that the next helper started by the
// application finds what this one subscribed and downloaded.
void SimSteam::load_state() {
  if (scenario_.state_file.empty()) return;
  auto text = platform::read_file(scenario_.state_file, kStateFileLimit);
  if (!text) return;
  json j = json::parse(*text, nullptr, false);
  if (!j.is_object() || !j.contains("items") || !j["items"].is_array()) return;
  for (const auto& entry : j["items"]) {
    if (!entry.is_object() || !entry.contains("id")) continue;
    try {
      auto& it = item(entry["id"].get<WorkshopId>());
      take(entry, "subscribed", it.setup.subscribed);
      take(entry, "installed", it.setup.installed);
      take(entry, "needs_update", it.setup.needs_update);
      take(entry, "size_on_disk", it.setup.size_on_disk);
      take(entry, "timestamp", it.setup.timestamp);
    } catch (const json::exception&) {
      continue;
    }
  }
}

void SimSteam::save_state() {
  if (scenario_.state_file.empty()) return;
  json items = json::array();
  for (const auto& [id, it] : items_) {
    items.push_back({{"id", id},
                     {"subscribed", it.setup.subscribed},
                     {"installed", it.setup.installed},
                     {"needs_update", it.setup.needs_update},
                     {"size_on_disk", it.setup.size_on_disk},
                     {"timestamp", it.setup.timestamp}});
  }
  // A simulation that can't keep its state only forgets it.
  (void)platform::write_file_atomic(scenario_.state_file, json{{"items", items}}.dump(1),
                                    platform::Durability::kRenameOnly);
}

}  // namespace vestrel_steam

namespace vestrel_steam {

SteamLayer open_sim_steam_layer(const std::string& scenario_file,
                                const std::function<void(std::string_view)>& diag) {
  constexpr std::uint64_t kScenarioLimit = 16 * 1024 * 1024;
  auto text = platform::read_file(scenario_file, kScenarioLimit);
  auto scenario = text ? read_scenario(*text)
                       : std::expected<SimScenario, std::string>(
                             std::unexpected(std::string("can't read the file")));
  if (!scenario) {
    diag(fmt::format("simulated Steam scenario {}: {}", scenario_file, scenario.error()));
    return {std::make_unique<ScaledClock>(),
            std::make_unique<AbsentSteam>(1, "the simulated Steam's scenario is unusable")};
  }
  auto clock = std::make_unique<ScaledClock>(scenario->time_scale);
  auto api = std::make_unique<SimSteam>(std::move(*scenario), *clock);
  api->set_diag(diag);
  return {std::move(clock), std::move(api)};
}

}  // namespace vestrel_steam
