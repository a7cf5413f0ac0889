#include "helper.hpp"

#include <algorithm>
#include <memory>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "download.hpp"
#include "platform/env.hpp"
#include "platform/text.hpp"
#include "steam_text.hpp"

namespace vestrel_steam {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kDryRunArg = "--dry-run";
constexpr std::string_view kRequestTooLong = "request too long";
constexpr std::string_view kAppIdText = "221100";

// The same helper serves a join and the application's other pages alike, so
// no sentence names a button of one of them.
constexpr std::string_view kSteamNotRunning = "Steam isn't running. Start Steam, then try again.";
constexpr std::string_view kNotLoggedOn =
    "Steam is open but not signed in (or is in offline mode). Sign in to Steam, then try again.";
constexpr std::string_view kNotOwned =
    "This Steam account doesn't own DayZ, so Steam won't download its mods.";
constexpr std::string_view kInitFailed =
    "Tarnwick couldn't connect to Steam. Restart Steam, then try again.";

constexpr auto kUnsubscribeWait = 30s;
constexpr auto kPollPause = 50ms;

events::Error startup_error(ErrorCode code) {
  switch (code) {
    case ErrorCode::SteamNotRunning:
      return {code, std::string(kSteamNotRunning)};
    case ErrorCode::NotLoggedOn:
      return {code, std::string(kNotLoggedOn)};
    case ErrorCode::NotOwned:
      return {code, std::string(kNotOwned)};
    default:
      return {ErrorCode::InitFailed, std::string(kInitFailed)};
  }
}

std::string lower_ascii(std::string s) {
  std::ranges::transform(s, s.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  });
  return s;
}

// What an idle loop should do with one entry, once refusals are written.
template <class OnRequest>
RunEnd handle_entry(Incoming entry, Output& out, OnRequest&& on_request) {
  if (std::holds_alternative<EndOfInput>(entry)) return RunEnd::Exit;
  if (auto* bad = std::get_if<Unreadable>(&entry)) {
    refuse_request(out, bad->detail);
    return RunEnd::Continue;
  }
  auto& request = std::get<Request>(entry);
  if (auto checked = validate_ids(request); !checked) {
    refuse_request(out, checked.error());
    return RunEnd::Continue;
  }
  return on_request(request);
}

// Pumps until the unsubscribe call of `id` has answered (its ok), was
// dropped without an answer or is late (both false).
bool await_unsubscribe(SteamConnection& steam, Session& session, WorkshopId id, CallHandle call,
                       const std::optional<bool>& answer) {
  const auto start = session.clock.now();
  for (;;) {
    steam.pump_callbacks();
    if (answer) return *answer;
    if (!steam.awaits_call(call)) return false;
    if (session.clock.now() - start > kUnsubscribeWait) {
      session.out.diag(fmt::format("unsubscribe of {} didn't answer", id));
      steam.forget_call(call);
      return false;
    }
    session.clock.sleep_for(kPollPause);
  }
}

}  // namespace

bool dry_run_requested(std::span<const std::string> args) {
  return std::ranges::find(args, kDryRunArg) != args.end();
}

void read_requests(RequestQueue& queue,
                   const std::function<std::ptrdiff_t(std::span<char>)>& read_some) {
  RequestLineSplitter splitter;
  std::vector<RequestLineSplitter::Piece> pieces;
  char buffer[8192];
  for (;;) {
    const std::ptrdiff_t n = read_some(buffer);
    pieces.clear();
    // A read error ends the input just as its end does.
    if (n > 0)
      splitter.feed(std::string_view(buffer, static_cast<std::size_t>(n)), pieces);
    else
      splitter.finish(pieces);
    for (auto& piece : pieces) {
      Incoming entry = EndOfInput{};
      switch (piece.kind) {
        case RequestLineSplitter::Kind::Line:
          if (auto request = read_request(piece.text))
            entry = std::move(*request);
          else
            entry = Unreadable{std::move(request.error())};
          break;
        case RequestLineSplitter::Kind::TooLong:
          entry = Unreadable{std::string(kRequestTooLong)};
          break;
        case RequestLineSplitter::Kind::Invalid:
          continue;  // the splitter has stopped; the end follows below
      }
      if (!queue.push(std::move(entry))) return;
    }
    if (splitter.stopped()) {
      queue.push(EndOfInput{});
      queue.close_producer();
      return;
    }
  }
}

void refuse_request(Output& out, std::string_view detail) {
  out.diag(fmt::format("bad request: {}", detail));
  out.write_event(events::Rejected{std::string(kRefusedMessage)});
}

std::expected<std::unique_ptr<SteamConnection>, events::Error> init_steam(SteamApi& api,
                                                                          Output& out) {
  platform::set_env("SteamAppId", kAppIdText);
  platform::set_env("SteamGameId", kAppIdText);
  InitOutcome started = api.init();
  if (started.code != 0) {
    std::string message = platform::to_utf8_lossy(started.message);
    std::string_view kind = started.code == 1   ? "FailedGeneric"
                            : started.code == 3 ? "VersionMismatch"
                                                : "NoSteamClient";
    out.diag(fmt::format("Steam init failed: {}({})", kind, nlohmann::json(message).dump()));
    ErrorCode code = ErrorCode::SteamNotRunning;
    if (started.code == 3) code = ErrorCode::InitFailed;
    // Valve's library fails with a generic "Failed to load module …" when
    // there is no client to load, so the library is asked whether Steam runs
    // before its message is read.
    if (started.code == 1 && api.steam_running() &&
        lower_ascii(message).find("not running") == std::string::npos)
      code = ErrorCode::InitFailed;
    return std::unexpected(startup_error(code));
  }
  auto steam = std::make_unique<SteamConnection>(api);
  // A client that started without handing out an interface is broken, not
  // signed out; nothing is asked through an interface that isn't there.
  if (auto missing = api.missing_interface()) {
    out.diag(fmt::format("Steam started but handed out no {} interface", *missing));
    return std::unexpected(startup_error(ErrorCode::InitFailed));
  }
  // Sign-in first: a signed-out client can't tell what the account owns.
  if (!api.logged_on()) return std::unexpected(startup_error(ErrorCode::NotLoggedOn));
  if (!api.owns_app(kDayzAppId)) return std::unexpected(startup_error(ErrorCode::NotOwned));
  return steam;
}

void run_status(SteamConnection& steam, Output& out, std::span<const WorkshopId> ids) {
  events::Status status;
  for (auto id : ids) status.items.push_back(item_info(steam.api(), id));
  out.write_event(status);
}

RunEnd run_unsubscribe(SteamConnection& steam, Session& session, std::span<const WorkshopId> ids) {
  RemovalTally tally;
  std::uint32_t done = 0;
  const auto total = static_cast<std::uint32_t>(ids.size());
  std::optional<RunEnd> stopped;
  for (auto id : ids) {
    // Requests are looked at only between ids, one at a time.
    if (auto entry = session.requests.try_pop()) {
      if (std::holds_alternative<EndOfInput>(*entry)) {
        stopped = RunEnd::Exit;
      } else if (auto* bad = std::get_if<Unreadable>(&*entry)) {
        refuse_request(session.out, bad->detail);
      } else {
        auto op = std::get<Request>(*entry).op;
        if (op == Op::Cancel) stopped = RunEnd::Continue;
        else if (op == Op::Quit) stopped = RunEnd::Exit;
        else refuse_request(session.out, kBusyRemoving);
      }
      if (stopped) break;
    }

    const CallHandle call = steam.api().unsubscribe_item(id);
    auto answer = std::make_shared<std::optional<bool>>();
    const bool awaited = steam.on_call_result(call, [answer](const CallResult& r) {
      *answer = !r.io_failure && r.result == kResultOk;
    });
    ++done;
    bool ok = false;
    if (awaited)
      ok = await_unsubscribe(steam, session, id, call, *answer);
    else  // refused outright: nothing will answer, so nothing is waited for
      session.out.diag(fmt::format("unsubscribe_item({}) returned no call", id));
    tally.record(id, ok);
    session.out.write_event(events::Unsubscribing{id, ok, done, total});
  }
  session.out.write_event(unsubscribed_event(std::move(tally).finish_skipped(ids)));
  return stopped.value_or(RunEnd::Continue);
}

int helper_main(bool dry_run, SteamApi& api, Session& session) {
  Output& out = session.out;
  if (dry_run) {
    out.write_event(events::Ready{});
    for (;;) {
      const RunEnd end = handle_entry(session.requests.pop(), out, [&](const Request& request) {
        if (request.op == Op::Quit) return RunEnd::Exit;
        out.write_event(events::DryRun{dry_run_plan(request)});
        return RunEnd::Continue;
      });
      if (end == RunEnd::Exit) break;
    }
    session.requests.close_consumer();
    return 0;
  }

  auto started = init_steam(api, out);
  if (!started) {
    out.write_event(started.error());
    session.requests.close_consumer();
    return 0;
  }
  std::unique_ptr<SteamConnection> steam = std::move(*started);
  out.write_event(events::Ready{});
  for (;;) {
    const RunEnd end = handle_entry(session.requests.pop(), out, [&](const Request& request) {
      switch (request.op) {
        case Op::Status:
          run_status(*steam, out, request.ids);
          return RunEnd::Continue;
        case Op::Download:
          return run_download(*steam, session, request.ids, request.refetch);
        case Op::Unsubscribe:
          return run_unsubscribe(*steam, session, request.ids);
        case Op::Cancel:
          // Nothing runs; the answer is the one a cancelled download gets.
          out.write_event(events::Cancelled{});
          return RunEnd::Continue;
        case Op::Quit:
          break;
      }
      return RunEnd::Exit;
    });
    if (end == RunEnd::Exit) break;
  }
  steam.reset();
  session.requests.close_consumer();
  return 0;
}

}  // namespace vestrel_steam
