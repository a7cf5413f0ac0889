#include "steam/helper_jobs.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "shell/app.hpp"
#include "shell/events.hpp"

namespace tarnwick {
namespace {

using namespace std::chrono_literals;
namespace vs = vestrel_steam;
using Got = EventChannel::Got;

constexpr auto kSlice = 250ms;
constexpr long long kStatusLimitSeconds = 20;
constexpr long long kUnsubscribeIdleSeconds = 45;
constexpr auto kCancelAnswerLimit = 5000ms;

long long whole_seconds(HelperClock::Instant since, const HelperClock& clock) {
  return std::chrono::duration_cast<std::chrono::seconds>(clock.now() - since).count();
}

std::string refused(SteamHelper& helper, const vs::events::Rejected& r) {
  helper.diag(fmt::format("the Steam helper refused a request: {}", r.message));
  helper.shutdown();
  return std::string(kHelperStopped);
}

// Spawns the helper and sends the job's one request. A job stopped while the
// helper starts gets an error here: the job answers as stopped when `cancel`
// is set.
std::expected<SteamHelper, std::string> start_job(vs::Request request, bool dry_run, const std::atomic<bool>& cancel,
                                                  const HelperSetup& setup) {
  const vs::Op op = request.op;
  // A helper started anyway would find no Steam client to talk to, and the
  // player would learn nothing about what to do instead.
  if (const auto dayz = setup.dayz_steam(); !helper_reaches(dayz)) return std::unexpected(helper_refusal(op, *dayz));
  auto helper = SteamHelper::spawn(dry_run, setup, &cancel);
  if (!helper) return std::unexpected(helper.error());
  if (auto sent = helper->send(request); !sent) return std::unexpected(sent.error());
  return helper;
}

void record_failure(DownloadResult& result, std::uint64_t id, std::string message) {
  // The first message for an item stands.
  if (std::ranges::find(result.failed, id, &FailedItem::id) == result.failed.end())
    result.failed.push_back(FailedItem{id, std::move(message)});
}

}  // namespace

static_assert(kFlatpakNoDownload.ends_with(kInstallDayzNatively) &&
              kFlatpakNoRemoval.ends_with(kInstallDayzNatively) &&
              kFlatpakNoStatus.ends_with(kInstallDayzNatively));

std::string helper_refusal(vs::Op op, const DayzSteam& dayz) {
  const std::string_view text = op == vs::Op::Download      ? kFlatpakNoDownload
                                : op == vs::Op::Unsubscribe ? kFlatpakNoRemoval
                                                            : kFlatpakNoStatus;
  if (!dayz.shared_library) return std::string(text);
  // Every text ends with the advice for a library of the Flatpak Steam's own.
  return std::string(text.substr(0, text.size() - kInstallDayzNatively.size())) + std::string(kStartNativeSteam);
}

nlohmann::ordered_json to_json(const DownloadResult& r) {
  nlohmann::ordered_json j;
  j["ok"] = r.ok;
  j["cancelled"] = r.cancelled;
  j["failed"] = nlohmann::ordered_json::array();
  for (const auto& f : r.failed) j["failed"].push_back({{"id", f.id}, {"message", f.message}});
  j["dryRun"] = r.dry_run;
  return j;
}

std::expected<std::vector<vs::ItemInfo>, std::string> query_item_status(const std::vector<std::uint64_t>& ids,
                                                                        const std::atomic<bool>& cancel,
                                                                        const HelperSetup& setup) {
  auto helper = start_job(vs::Request{vs::Op::Status, ids}, false, cancel, setup);
  if (!helper) return std::unexpected(cancel.load() ? std::string(kStatusStopped) : helper.error());
  const auto start = helper->clock().now();
  for (;;) {
    // A status has nothing to wind down: the helper is ended at once.
    if (cancel.load()) {
      helper->shutdown();
      return std::unexpected(std::string(kStatusStopped));
    }
    if (whole_seconds(start, helper->clock()) >= kStatusLimitSeconds) {
      helper->shutdown();
      return std::unexpected(std::string(kHelperNoAnswer));
    }
    auto in = helper->receive(kSlice);
    if (in.got == Got::kNothing) continue;
    if (in.got == Got::kClosed) return std::unexpected(std::string(kHelperStopped));
    if (auto* status = std::get_if<vs::events::Status>(&in.event)) {
      helper->shutdown();
      return std::move(status->items);
    }
    if (auto* error = std::get_if<vs::events::Error>(&in.event)) {
      helper->shutdown();
      return std::unexpected(std::move(error->message));
    }
    // Anything else, a refusal included, leaves the job waiting for its answer.
  }
}

std::expected<DownloadResult, std::string> download_with_progress(const std::vector<std::uint64_t>& ids,
                                                                   const std::vector<std::uint64_t>& refetch,
                                                                   bool dry_run, const std::atomic<bool>& cancel,
                                                                   App& app, std::string_view progress_event,
                                                                   const HelperSetup& setup) {
  auto helper = start_job(vs::Request{vs::Op::Download, ids, refetch}, dry_run, cancel, setup);
  if (!helper) {
    if (cancel.load()) return DownloadResult{.cancelled = true};
    return std::unexpected(helper.error());
  }
  DownloadResult result;
  std::optional<HelperClock::Instant> cancel_sent;
  for (;;) {
    if (cancel.load() && !cancel_sent) {
      (void)helper->send(vs::Request{vs::Op::Cancel, {}});
      cancel_sent = helper->clock().now();
    }
    if (cancel_sent && helper->clock().now() - *cancel_sent > kCancelAnswerLimit) {
      result.cancelled = true;
      helper->shutdown();
      return result;
    }
    auto in = helper->receive(kSlice);
    if (in.got == Got::kNothing) continue;
    if (in.got == Got::kClosed) return std::unexpected(std::string(kHelperStopped));

    auto& event = in.event;
    if (auto* progress = std::get_if<vs::events::Progress>(&event)) {
      events::DownloadProgress payload;
      for (const auto& item : progress->items) payload.items.push_back(vs::item_info_json(item));
      (void)app.emit(progress_event, events::to_json(payload));
    } else if (auto* failed = std::get_if<vs::events::ItemFailed>(&event)) {
      record_failure(result, failed->id, std::move(failed->message));
    } else if (auto* done = std::get_if<vs::events::Done>(&event)) {
      for (auto& item : done->items)
        if (item.title) result.titles.emplace_back(item.id, std::move(*item.title));
      for (auto id : done->failed) record_failure(result, id, std::string(kItemNotReady));
      result.ok = result.failed.empty();
      helper->shutdown();
      return result;
    } else if (std::holds_alternative<vs::events::Cancelled>(event)) {
      result.cancelled = true;
      helper->shutdown();
      return result;
    } else if (auto* plan = std::get_if<vs::events::DryRun>(&event)) {
      result.dry_run = std::move(plan->would);
      result.ok = true;
      helper->shutdown();
      return result;
    } else if (auto* error = std::get_if<vs::events::Error>(&event)) {
      helper->shutdown();
      return std::unexpected(std::move(error->message));
    } else if (auto* rejected = std::get_if<vs::events::Rejected>(&event)) {
      return std::unexpected(refused(*helper, *rejected));
    }
  }
}

std::expected<vs::RemovalLists, std::string> unsubscribe_with_progress(const std::vector<std::uint64_t>& ids,
                                                                       const std::atomic<bool>& cancel, App& app,
                                                                       const HelperSetup& setup) {
  vs::RemovalTally tally;
  auto helper = start_job(vs::Request{vs::Op::Unsubscribe, ids}, false, cancel, setup);
  if (!helper) {
    if (cancel.load()) return std::move(tally).finish_skipped(ids);  // nothing asked yet: every mod stays
    return std::unexpected(helper.error());
  }
  auto idle_since = helper->clock().now();
  bool cancel_sent = false;
  for (;;) {
    if (whole_seconds(idle_since, helper->clock()) >= kUnsubscribeIdleSeconds) {
      helper->shutdown();
      if (tally.has_results()) return std::move(tally).finish_failed(ids);
      return std::unexpected(std::string(kHelperNoAnswer));
    }
    if (cancel.load() && !cancel_sent) {
      (void)helper->send(vs::Request{vs::Op::Cancel, {}});
      cancel_sent = true;
    }
    auto in = helper->receive(kSlice);
    if (in.got == Got::kNothing) continue;
    if (in.got == Got::kClosed) {
      if (!tally.has_results()) return std::unexpected(std::string(kHelperStopped));
      return cancel_sent ? std::move(tally).finish_skipped(ids) : std::move(tally).finish_failed(ids);
    }

    auto& event = in.event;
    if (auto* one = std::get_if<vs::events::Unsubscribing>(&event)) {
      // A report for an id that was not asked counts for nothing.
      if (std::ranges::find(ids, one->id) == ids.end()) continue;
      idle_since = helper->clock().now();
      tally.record_asked(ids, one->id, one->ok);
      events::emit_mods_remove_progress(app, events::RemoveProgress{one->id, one->ok, one->done, one->total});
    } else if (auto* all = std::get_if<vs::events::Unsubscribed>(&event)) {
      helper->shutdown();
      for (auto id : all->ids) tally.record_asked(ids, id, true);
      for (auto id : all->failed) tally.record_asked(ids, id, false);
      // The helper's skipped ids are not taken one by one: whatever is not
      // recorded by now was skipped.
      if (cancel_sent || !all->skipped.empty()) return std::move(tally).finish_skipped(ids);
      return std::move(tally).finish_failed(ids);
    } else if (auto* error = std::get_if<vs::events::Error>(&event)) {
      helper->shutdown();
      return std::unexpected(std::move(error->message));
    } else if (auto* rejected = std::get_if<vs::events::Rejected>(&event)) {
      return std::unexpected(refused(*helper, *rejected));
    }
  }
}

}  // namespace tarnwick
