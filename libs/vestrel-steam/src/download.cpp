#include "download.hpp"

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "platform/text.hpp"
#include "steam_text.hpp"

namespace vestrel_steam {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kDetailsBatch = 50;
constexpr auto kDetailsWait = 15s;
constexpr std::uint32_t kFreshDetails = 0;
constexpr std::uint32_t kFinalDetailsAge = 60;
constexpr auto kTickEvery = 500ms;
constexpr auto kRequestWait = 50ms;
constexpr auto kSubscribeLate = 60s;
constexpr std::uint32_t kDownloadTries = 3;

constexpr std::string_view kStoppedDownloading =
    "Steam stopped downloading it. Check Steam's Downloads page, then try again.";
constexpr std::string_view kNeverStarted =
    "Steam didn't start downloading it. It may have been removed from the Workshop or made "
    "private.";
constexpr std::string_view kNeverSubscribed =
    "Steam couldn't subscribe to it. It may have been removed from the Workshop or made private.";
constexpr std::string_view kSubscribeUnanswered =
    "Steam didn't answer the subscribe request. Restart Steam, then try again.";
constexpr std::string_view kBadQueryHandle = "invalid query handle";
constexpr std::string_view kRefusedQuery = "invalid call handle";

constexpr std::uint32_t kBusyBits = kStateDownloading | kStatePending;

enum class ItemPhase { Subscribing, Downloading, Ready, Failed };

struct ItemRecord {
  Clock::Instant last_change;
  ItemPhase phase = ItemPhase::Downloading;
  Clock::Instant since;  // Subscribing only
  WorkshopId id = 0;
  std::uint64_t seconds_since_change = 0;
  std::uint32_t attempts = 0;
  std::uint32_t last_state = 0;
  std::uint64_t last_bytes = 0;
  bool forced_update = false;
  // Asked for again by the caller, whatever Steam's state of it.
  bool refetch = false;
};

// Answers gathered by Steam's handlers inside the pump: the id and, when the
// call failed, Steam's description of the failure.
using Answers = std::deque<std::pair<WorkshopId, std::optional<std::string>>>;

class DownloadRun {
 public:
  DownloadRun(SteamConnection& steam, Session& session) : steam_(steam), session_(session) {}

  RunEnd run(std::span<const WorkshopId> ids, std::span<const WorkshopId> refetch);

 private:
  SteamApi& api() { return steam_.api(); }
  void start_item(WorkshopId id, bool refetch, const WorkshopDetails& details, Clock::Instant start);
  void subscribe(ItemRecord& record, Clock::Instant start);
  void request_download(ItemRecord& record);
  void fail(ItemRecord& record, std::string message);
  void take_subscribe_answers();
  void take_download_results();
  void tick();
  bool settled() const;
  void finish(std::span<const WorkshopId> ids);
  ItemRecord* find(WorkshopId id, std::optional<ItemPhase> phase = std::nullopt);

  SteamConnection& steam_;
  Session& session_;
  std::vector<ItemRecord> records_;
  std::shared_ptr<Answers> subscribe_results_ = std::make_shared<Answers>();
  std::shared_ptr<Answers> download_results_ = std::make_shared<Answers>();
};

ItemRecord* DownloadRun::find(WorkshopId id, std::optional<ItemPhase> phase) {
  auto it = std::ranges::find_if(records_, [&](const ItemRecord& r) {
    return r.id == id && (!phase || r.phase == *phase);
  });
  return it == records_.end() ? nullptr : &*it;
}

void DownloadRun::request_download(ItemRecord& record) {
  ++record.attempts;
  record.last_change = session_.clock.now();
  if (!api().download_item(record.id, true))
    session_.out.diag(fmt::format("download_item({}) returned false", record.id));
}

void DownloadRun::fail(ItemRecord& record, std::string message) {
  record.phase = ItemPhase::Failed;
  session_.out.write_event(events::ItemFailed{record.id, std::move(message)});
}

void DownloadRun::start_item(WorkshopId id, bool refetch, const WorkshopDetails& details,
                             Clock::Instant start) {
  ItemRecord& record = records_.emplace_back();
  record.last_change = start;
  record.id = id;
  record.refetch = refetch;
  record.last_state = api().item_state(id);
  const auto install = api().item_install_info(id);
  const std::uint32_t installed_at = install ? install->timestamp : 0;
  const bool current = item_is_ready(record.last_state);
  const auto detail = details.find(id);
  if (current && detail != details.end() && detail->second.time_updated > installed_at) {
    // Steam sometimes hasn't noticed a Workshop update yet; asking for the
    // download (once subscribed) makes it look.
    session_.out.diag(fmt::format(
        "{} has a newer Workshop version than Steam knows; asking Steam to update it", id));
    record.forced_update = true;
  } else if (current && refetch) {
    // Steam checks nothing of what it has installed: files damaged since are
    // fetched again, if at all, only when asked for as an update is. Until
    // Steam answers, the item is watched as one that needs an update.
    session_.out.diag(fmt::format("asking Steam to fetch {} again", id));
    record.forced_update = true;
  }
  if (!(record.last_state & kStateSubscribed)) {
    // Files on disk without a subscription are ones Steam deletes once the
    // game has quit (a mod removed a moment ago, say): installed or not, the
    // item is subscribed again before it counts.
    subscribe(record, start);
  } else if (record.forced_update || !current) {
    request_download(record);
  } else {
    record.phase = ItemPhase::Ready;
  }
}

void DownloadRun::subscribe(ItemRecord& record, Clock::Instant start) {
  record.phase = ItemPhase::Subscribing;
  record.since = start;
  const WorkshopId id = record.id;
  const CallHandle call = api().subscribe_item(id);
  const bool awaited =
      steam_.on_call_result(call, [answers = subscribe_results_, id](const CallResult& r) {
        if (!r.io_failure && r.result == kResultOk)
          answers->emplace_back(id, std::nullopt);
        else
          answers->emplace_back(id, steam_error_text(r.result, r.io_failure));
      });
  if (!awaited) {
    // Refused outright, with no result code to tell why: waiting for an
    // answer that can't come would only fail it a minute later.
    session_.out.diag(fmt::format("subscribe_item({}) returned no call", id));
    fail(record, std::string(kNeverSubscribed));
  }
}

void DownloadRun::take_subscribe_answers() {
  while (!subscribe_results_->empty()) {
    auto [id, error] = std::move(subscribe_results_->front());
    subscribe_results_->pop_front();
    // Whatever its phase: a late answer revives an item failed for lateness.
    ItemRecord* record = find(id);
    if (!record) continue;
    if (!error) {
      // Subscribed again to files still on disk and current: there is
      // nothing to fetch, and asking would only have Steam look again.
      if (!record->forced_update && item_is_ready(api().item_state(id))) {
        record->phase = ItemPhase::Ready;
        continue;
      }
      record->phase = ItemPhase::Downloading;
      request_download(*record);
    } else {
      fail(*record, fmt::format("Steam couldn't subscribe to it ({}). It may have been removed "
                                "from the Workshop or made private.",
                                *error));
    }
  }
}

void DownloadRun::take_download_results() {
  while (!download_results_->empty()) {
    auto [id, error] = std::move(download_results_->front());
    download_results_->pop_front();
    ItemRecord* record = find(id, ItemPhase::Downloading);
    if (!record) continue;
    if (!error) {
      record->forced_update = false;
      continue;
    }
    session_.out.diag(fmt::format("download of {} reported {}", id, *error));
    if (record->attempts >= kDownloadTries)
      fail(*record, fmt::format("Steam couldn't download it ({}).", *error));
    else
      request_download(*record);
  }
}

void DownloadRun::tick() {
  const auto now = session_.clock.now();
  for (auto& record : records_) {
    if (record.phase == ItemPhase::Subscribing) {
      if (now - record.since > kSubscribeLate) fail(record, std::string(kSubscribeUnanswered));
      continue;
    }
    if (record.phase != ItemPhase::Downloading) continue;
    std::uint32_t word = api().item_state(record.id);
    const auto progress = api().item_download_info(record.id);
    const std::uint64_t bytes = progress ? progress->downloaded : 0;
    if (record.forced_update) word |= kStateNeedsUpdate;
    if (word != record.last_state || bytes != record.last_bytes) {
      record.last_state = word;
      record.last_bytes = bytes;
      record.last_change = now;
    }
    record.seconds_since_change = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(now - record.last_change).count());
    const ItemVerdict verdict = item_verdict(word, record.seconds_since_change, record.attempts);
    switch (verdict.kind) {
      case ItemVerdict::Ready:
        record.phase = ItemPhase::Ready;
        break;
      case ItemVerdict::Wait:
        break;
      case ItemVerdict::Retry:
        request_download(record);
        break;
      case ItemVerdict::MetadataOnly:
        session_.out.diag(record.refetch
                              ? fmt::format("Steam fetched nothing again for {}; using the installed files",
                                            record.id)
                              : fmt::format("{} looks like a metadata-only update; using the installed files",
                                            record.id));
        record.phase = ItemPhase::Ready;
        break;
      case ItemVerdict::Fail:
        fail(record, std::string(verdict.message));
        break;
    }
  }
  events::Progress progress;
  for (const auto& record : records_) progress.items.push_back(item_info(api(), record.id));
  session_.out.write_event(progress);
}

bool DownloadRun::settled() const {
  return std::ranges::all_of(records_, [](const ItemRecord& r) {
    return r.phase == ItemPhase::Ready || r.phase == ItemPhase::Failed;
  });
}

void DownloadRun::finish(std::span<const WorkshopId> ids) {
  events::Done done;
  for (const auto& record : records_)
    if (record.phase == ItemPhase::Failed) done.failed.push_back(record.id);
  const WorkshopDetails titles = query_workshop_details(steam_, session_, ids, kFinalDetailsAge);
  for (const auto& record : records_) {
    ItemInfo item = item_info(api(), record.id);
    if (auto t = titles.find(record.id);
        t != titles.end() && !trim_white_space(t->second.title).empty())
      item.title = t->second.title;
    done.items.push_back(std::move(item));
  }
  session_.out.write_event(done);
}

RunEnd DownloadRun::run(std::span<const WorkshopId> ids, std::span<const WorkshopId> refetch) {
  steam_.on_callback(kCallbackDownloadItemResult, [answers = download_results_](const SteamMessage& m) {
    const auto* r = std::get_if<DownloadItemResult>(&m.data);
    if (!r || r->app_id != kDayzAppId) return;
    if (r->result == kResultOk)
      answers->emplace_back(r->item, std::nullopt);
    else
      answers->emplace_back(r->item, steam_error_text(r->result));
  });

  const WorkshopDetails details = query_workshop_details(steam_, session_, ids, kFreshDetails);
  const auto start = session_.clock.now();
  records_.reserve(ids.size());
  for (auto id : ids) start_item(id, std::ranges::find(refetch, id) != refetch.end(), details, start);

  RunEnd end = RunEnd::Continue;
  auto last_tick = session_.clock.now() - kTickEvery;
  for (;;) {
    steam_.pump_callbacks();
    take_subscribe_answers();
    take_download_results();
    if (session_.clock.now() - last_tick >= kTickEvery) {
      last_tick = session_.clock.now();
      tick();
      if (settled()) {
        finish(ids);
        break;
      }
    }
    auto entry = session_.requests.pop_for(kRequestWait);
    if (!entry) continue;
    if (std::holds_alternative<EndOfInput>(*entry)) {
      end = RunEnd::Exit;
      break;
    }
    if (auto* bad = std::get_if<Unreadable>(&*entry)) {
      refuse_request(session_.out, bad->detail);
      continue;
    }
    const Op op = std::get<Request>(*entry).op;
    if (op == Op::Cancel) {
      session_.out.write_event(events::Cancelled{});
      break;
    }
    if (op == Op::Quit) {
      end = RunEnd::Exit;
      break;
    }
    refuse_request(session_.out, kBusyDownloading);
  }
  // Steam goes on with what it was asked to fetch; nothing is called off.
  steam_.forget_callback(kCallbackDownloadItemResult);
  return end;
}

}  // namespace

WorkshopDetails query_workshop_details(SteamConnection& steam, Session& session,
                                       std::span<const WorkshopId> ids,
                                       std::uint32_t max_age_seconds) {
  using Delivered = std::vector<std::vector<std::pair<WorkshopId, WorkshopDetail>>>;
  auto delivered = std::make_shared<Delivered>();
  SteamApi& api = steam.api();
  Output& out = session.out;
  struct Sent {
    QueryHandle query;
    CallHandle call;
  };
  std::vector<Sent> sent;
  for (std::size_t from = 0; from < ids.size(); from += kDetailsBatch) {
    auto batch = ids.subspan(from, std::min(kDetailsBatch, ids.size() - from));
    const QueryHandle query = api.create_details_query(batch);
    if (query == kInvalidQueryHandle) {
      out.diag(fmt::format("couldn't make a Workshop details query: {}", kBadQueryHandle));
      continue;
    }
    api.set_allow_cached_response(query, max_age_seconds);
    const CallHandle call = api.send_query(query);
    const bool awaited = steam.on_call_result(call, [&api, &out, query, delivered](const CallResult& r) {
      auto& list = delivered->emplace_back();
      if (r.io_failure || r.result != kResultOk) {
        api.release_query(query);
        out.diag(fmt::format("Workshop details query failed: {}",
                             steam_error_text(r.result, r.io_failure)));
        return;
      }
      for (std::uint32_t i = 0; i < r.results_returned; ++i) {
        auto d = api.query_result(query, i);
        if (d && d->result == kResultOk)
          list.emplace_back(d->id, WorkshopDetail{d->time_updated, platform::to_utf8_lossy(d->title)});
      }
      api.release_query(query);
    });
    if (!awaited) {
      api.release_query(query);
      out.diag(fmt::format("Workshop details query failed: {}", kRefusedQuery));
      continue;
    }
    sent.push_back({query, call});
  }

  WorkshopDetails details;
  const auto start = session.clock.now();
  std::size_t answers = 0;
  while (answers < sent.size() && session.clock.now() - start < kDetailsWait) {
    steam.pump_callbacks();
    for (auto& list : *delivered) {
      ++answers;
      for (auto& [id, detail] : list) details[id] = std::move(detail);
    }
    delivered->clear();
    session.clock.sleep_for(kRequestWait);
  }
  // The queries given up on are released now; an answer arriving later
  // finds no handler and is dropped.
  for (const auto& [query, call] : sent) {
    if (!steam.awaits_call(call)) continue;
    steam.forget_call(call);
    api.release_query(query);
  }
  return details;
}

ItemVerdict item_verdict(std::uint32_t word, std::uint64_t seconds, std::uint32_t attempts) {
  if (item_is_ready(word)) return {ItemVerdict::Ready, {}};
  if (word & kBusyBits) {
    if (seconds >= 600) return {ItemVerdict::Fail, kStoppedDownloading};
    return {ItemVerdict::Wait, {}};
  }
  if (word & kStateInstalled) {
    // Installed but marked for an update that doesn't come.
    if (seconds < 8) return {ItemVerdict::Wait, {}};
    return {attempts < 2 ? ItemVerdict::Retry : ItemVerdict::MetadataOnly, {}};
  }
  if (seconds < 20) return {ItemVerdict::Wait, {}};
  if (attempts < kDownloadTries) return {ItemVerdict::Retry, {}};
  return {ItemVerdict::Fail, (word & kStateSubscribed) ? kNeverStarted : kNeverSubscribed};
}

RunEnd run_download(SteamConnection& steam, Session& session, std::span<const WorkshopId> ids,
                    std::span<const WorkshopId> refetch) {
  return DownloadRun(steam, session).run(ids, refetch);
}

}  // namespace vestrel_steam
