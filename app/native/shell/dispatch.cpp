#include "shell/dispatch.hpp"

#include <exception>
#include <unordered_map>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <fmt/format.h>

#include "shell/app_state.hpp"

namespace tarnwick {
namespace {

constexpr std::string_view kStateName = "the application state";

std::string task_failed_text(std::string_view command, std::string_view what) {
  return fmt::format("command {} failed: {}", command, what);
}

// Runs a body, turning an escaped exception into the failed-task text.
Answer run_guarded(std::string_view name, const SyncBody& body, const CallContext& ctx) {
  try {
    return body(ctx);
  } catch (const std::exception& e) {
    return std::unexpected(task_failed_text(name, e.what()));
  } catch (...) {
    return std::unexpected(task_failed_text(name, "unknown error"));
  }
}

std::expected<BoundBody, std::string> prepare(App& app, const Command& cmd, const std::string& args_json) {
  if ((cmd.inject & kState) && !app.state())
    return std::unexpected(fmt::format("command {} needs {}, which is not registered", cmd.name, kStateName));
  auto json = nlohmann::json::parse(args_json, nullptr, false);
  if (json.is_discarded()) return std::unexpected(fmt::format("command {}: the arguments are not JSON", cmd.name));
  // Also for a command without arguments: what the page sent is not what
  // the command takes.
  if (!args::is_record(json))
    return std::unexpected(
        fmt::format("command {}: the arguments must be an object, found {}", cmd.name, args::describe(json)));
  return cmd.bind(json);
}

}  // namespace

std::string bad_argument_text(std::string_view command, std::string_view key, std::string_view problem) {
  return fmt::format("invalid argument `{}` for command `{}`: {}", key, command, problem);
}

const Command* find_command(std::string_view name) {
  static const auto index = [] {
    std::unordered_map<std::string_view, const Command*> m;
    for (const auto& c : command_table()) m.emplace(c.name, &c);
    return m;
  }();
  auto it = index.find(name);
  return it == index.end() ? nullptr : it->second;
}

void send_answer(platform::desktop::CommandReply& reply, Answer answer) {
  if (!answer) {
    reply.error(std::move(answer.error()));
    return;
  }
  if (auto* bytes = std::get_if<Bytes>(&*answer)) {
    reply.bytes(std::move(bytes->data));
    return;
  }
  reply.value(std::get<nlohmann::ordered_json>(*answer).dump(-1, ' ', false,
                                                              nlohmann::ordered_json::error_handler_t::replace));
}

bool dispatch_command(App& app, platform::desktop::CommandCall call) {
  const Command* cmd = find_command(call.name);
  if (!cmd) return false;
  run_command(app, *cmd, std::move(call));
  return true;
}

void run_command(App& app, const Command& row, platform::desktop::CommandCall call) {
  const Command* cmd = &row;

  if (cmd->runs == Runs::kSync) {
    auto bound = prepare(app, *cmd, call.args_json);
    if (!bound) {
      call.reply->error(std::move(bound.error()));
      return;
    }
    CallContext ctx{app, call.window, call.page};
    send_answer(*call.reply, run_guarded(cmd->name, std::get<SyncBody>(*bound), ctx));
    return;
  }

  app.runtime().post([&app, cmd, call = std::move(call)]() mutable {
    auto bound = prepare(app, *cmd, call.args_json);
    if (!bound) {
      call.reply->error(std::move(bound.error()));
      return;
    }
    auto ctx = std::make_shared<CallContext>(CallContext{app, call.window, call.page});
    auto reply = call.reply;
    if (auto* async_body = std::get_if<AsyncBody>(&*bound)) {
      asio::co_spawn(
          app.runtime().executor(),
          [body = std::move(*async_body), ctx]() -> asio::awaitable<Answer> { co_return co_await body(*ctx); },
          [reply, name = cmd->name](std::exception_ptr failed, Answer answer) {
            if (failed) {
              try {
                std::rethrow_exception(failed);
              } catch (const std::exception& e) {
                answer = std::unexpected(task_failed_text(name, e.what()));
              } catch (...) {
                answer = std::unexpected(task_failed_text(name, "unknown error"));
              }
            }
            send_answer(*reply, std::move(answer));
          });
      return;
    }
    app.runtime().blocking().submit([body = std::move(std::get<SyncBody>(*bound)), ctx, reply, name = cmd->name] {
      send_answer(*reply, run_guarded(name, body, *ctx));
    });
  });
}

}  // namespace tarnwick
