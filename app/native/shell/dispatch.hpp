#pragma once
// The command dispatcher: every call of the page arrives here with a name and
// one JSON object of arguments and is answered once — a JSON value, raw bytes
// or an error text. Where a command runs:
//   kSync      on the event-loop thread, answered before the dispatcher returns;
//   kAsync     as a task on the async runtime's workers (the body is a coroutine);
//   kBlocking  as a task whose body runs on the blocking pool.
// The table itself is in commands.cpp: one row per command, naming its body.
#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "join/steam_jobs.hpp"
#include "shell/app.hpp"
#include "shell/args.hpp"
#include "platform/desktop/shell.hpp"

namespace tarnwick {

struct AppState;

// UTF-8 JSON text passed to the page unchanged (empty: no document).
struct Bytes {
  std::string data;
};
using AnswerValue = std::variant<nlohmann::ordered_json, Bytes>;
using Answer = std::expected<AnswerValue, std::string>;

// The answers most bodies give, an error passed on as it is: a document the
// page reads as it stands, or null for a step that is done.
inline Answer bytes_answer(std::expected<std::string, std::string> document) {
  if (!document) return std::unexpected(std::move(document.error()));
  return Bytes{std::move(*document)};
}
inline Answer done_answer(std::expected<void, std::string> done) {
  if (!done) return std::unexpected(std::move(done.error()));
  return nlohmann::ordered_json(nullptr);
}

enum class Runs { kSync, kAsync, kBlocking };

// What the dispatcher hands a body besides its arguments.
enum Inject : unsigned {
  kNoInject = 0,
  kState = 1u << 0,          // the application state
  kHandle = 1u << 1,         // the application handle
  kWindow = 1u << 2,         // the calling window
  kOwnerPending = 1u << 3,   // the pending owner sign-in
  kUpdatePending = 1u << 4,  // the pending update
};

struct CallContext {
  App& app;
  std::string window;  // label of the calling window
  // Which load of the window's page called (CommandCall::page): the Steam
  // jobs it asks for are that load's. A call the page didn't make is no
  // load's, and so is never refused for a page lost before it.
  join::PageLoad page = join::kNoPageLoad;
  AppState& state() const { return *app.state(); }
};

using SyncBody = std::function<Answer(const CallContext&)>;
using AsyncBody = std::function<asio::awaitable<Answer>(const CallContext&)>;
using BoundBody = std::variant<SyncBody, AsyncBody>;

struct Command {
  std::string_view name;
  Runs runs;
  unsigned inject;
  // Reads the arguments in table order; the first one that cannot be read
  // ends the call with its text.
  std::function<std::expected<BoundBody, std::string>(const nlohmann::json& args)> bind;
};

std::string bad_argument_text(std::string_view command, std::string_view key, std::string_view problem);

namespace detail {

template <typename Body, typename... A, std::size_t... I>
std::expected<BoundBody, std::string> bind_args([[maybe_unused]] std::string_view command, Body body,
                                                const std::array<std::string_view, sizeof...(A)>& keys,
                                                const nlohmann::json& json, std::index_sequence<I...>) {
  std::tuple<std::optional<A>...> values;
  std::string error;
  // Left to right, stopping at the first failure.
  bool ok = ([&] {
    auto v = args::member<A>(json, keys[I]);
    if (!v) {
      error = bad_argument_text(command, keys[I], v.error());
      return false;
    }
    std::get<I>(values).emplace(std::move(*v));
    return true;
  }() && ...);
  if (!ok) return std::unexpected(error);
  if constexpr (std::is_invocable_v<Body, const CallContext&, A...> &&
                std::is_same_v<std::invoke_result_t<Body, const CallContext&, A...>, asio::awaitable<Answer>>) {
    return BoundBody(AsyncBody([body, values = std::move(values)](const CallContext& ctx) mutable {
      return body(ctx, std::move(*std::get<I>(values))...);
    }));
  } else {
    return BoundBody(SyncBody([body, values = std::move(values)](const CallContext& ctx) mutable {
      return body(ctx, std::move(*std::get<I>(values))...);
    }));
  }
}

}  // namespace detail

// One row of the table: the body's parameter types say how each argument is
// read, `keys` name them in the body's order.
template <typename R, typename... A>
Command command(std::string_view name, Runs runs, unsigned inject, R (*body)(const CallContext&, A...),
                std::array<std::string_view, sizeof...(A)> keys = {}) {
  return Command{name, runs, inject, [name, body, keys](const nlohmann::json& json) {
                   return detail::bind_args<decltype(body), std::decay_t<A>...>(
                       name, body, keys, json, std::index_sequence_for<A...>{});
                 }};
}

// The 57 commands.
const std::vector<Command>& command_table();
const Command* find_command(std::string_view name);

// Handles one call; false for a name that is not in the table (nothing is
// answered then: the shell rejects the call itself).
bool dispatch_command(App& app, platform::desktop::CommandCall call);

// Runs one call of `row` (its name already matched).
void run_command(App& app, const Command& row, platform::desktop::CommandCall call);

// Encodes a body's result for the page.
void send_answer(platform::desktop::CommandReply& reply, Answer answer);

}  // namespace tarnwick
