/*
 * Runs the update check as an endless coroutine and installs what it kept. Each wake looks at the
 * app's pending record; when that is empty, the blocking check runs on the pool, and a newer
 * release that verifies and can be unpacked is put in the record and then announced. An install
 * takes the update out of the record first and runs without the record's lock. A second mutex, one
 * for the whole process, keeps the sweep at start and an install apart.
 */
#include "update/update_task.hpp"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

#include <asio/experimental/as_tuple.hpp>
#include <asio/async_result.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <fmt/format.h>

#include "platform/program_files.hpp"
#include "platform/user_folders.hpp"
#include "shell/app.hpp"
#include "shell/app_log.hpp"
#include "shell/config.hpp"
#include "shell/env.hpp"
#include "shell/events.hpp"
#include "update/release_install.hpp"

namespace tarnwick::update {
namespace {

constexpr std::string_view kUpdateUrlSetting = "TARNWICK_UPDATE_URL";

class SteadyUpdateClock final : public UpdateClock {
 public:
  asio::awaitable<void> sleep_for(std::chrono::seconds duration) override {
    asio::steady_timer timer(co_await asio::this_coro::executor, duration);
    // A cancelled timer gives an error value here, not an exception, so the sleep just ends early.
    co_await timer.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
  }
};

// The network work is blocking (libcurl): it runs on the blocking pool while
// the task waits without holding a worker of the runtime. A plain function
// (not a coroutine) that answers the awaitable: g++ 12 mishandles
// temporaries passed by value into a coroutine inside a co_await.
using CheckResult = std::expected<void, std::string>;
asio::awaitable<CheckResult> on_blocking_pool(BlockingPool& pool, asio::any_io_executor executor,
                                              std::function<CheckResult()> work) {
  return asio::async_initiate<decltype(asio::use_awaitable), void(CheckResult)>(
      [&pool, executor, work = std::move(work)](auto handler) mutable {
        // The handler is shared, so the pool's job and the closure posted back can both own it
        // without copying it.
        auto waiting = std::make_shared<decltype(handler)>(std::move(handler));
        pool.submit([waiting, executor, work = std::move(work)] {
          auto result = work();
          // Posted back so that the coroutine continues on its own executor and not on the pool's
          // thread.
          asio::post(executor, [waiting, result = std::move(result)]() mutable { (*waiting)(std::move(result)); });
        });
      },
      asio::use_awaitable);
}

// The start's sweep and an install never run at the same time in one process.
std::mutex& install_mutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

std::shared_ptr<UpdateClock> steady_update_clock() { return std::make_shared<SteadyUpdateClock>(); }

UpdateSource update_source(const AppConfig& config) {
  // front() is undefined on an empty list. Without endpoints the address is empty, and
  // Updater::create() refuses it at each check unless the environment names another.
  return UpdateSource{config.updater.endpoints.empty() ? std::string() : config.updater.endpoints.front(),
                      config.updater.public_key, config.version};
}

UpdaterConfig updater_config(const UpdateSource& source) {
  return UpdaterConfig{env_setting(kUpdateUrlSetting).value_or(source.endpoint), source.public_key, source.version};
}

std::optional<std::string> pending_update_version(Pending& pending) {
  std::lock_guard lock(pending.mutex);
  if (!pending.value) return std::nullopt;
  // Copied while the lock is held, as the record may be emptied once it is released.
  return pending.value->release.version;
}

std::expected<void, std::string> check_and_download_update(App& app, const UpdaterConfig& config) {
  auto updater = Updater::create(config);
  if (!updater) return std::unexpected(updater.error());
  auto found = updater->check();
  if (!found) return std::unexpected(found.error());
  // No newer release is a success too. The result doesn't tell it from a finished download; the
  // pending record does.
  if (!*found) return {};
  auto payload = updater->download(**found);
  if (!payload) return std::unexpected(payload.error());
  // A release that can't be unpacked is never offered: the next check tries again.
  if (auto readable = check_release(*payload); !readable) return std::unexpected(readable.error());
  // Copied now, because the release is moved into the record below and the event still needs its
  // version.
  const std::string version = (*found)->version;
  write_app_log(app, "info", fmt::format("update {} downloaded", version));
  {
    auto& pending = app.update_pending();
    std::lock_guard lock(pending.mutex);
    pending.value = PendingUpdate{std::move(**found), std::move(*payload)};
  }
  // Sent after the record is filled and its lock released, so a listener that answers with
  // update_ready finds the version.
  events::emit_update(app, version);
  return {};
}

asio::awaitable<void> update_loop(App& app, UpdateSource source, std::shared_ptr<UpdateClock> clock) {
  co_await clock->sleep_for(kFirstCheckDelay);
  for (;;) {
    if (!pending_update_version(app.update_pending())) {
      // The settings are read anew for each check, on the loop's side, before the job goes to the
      // pool.
      std::function<CheckResult()> check = [&app, config = updater_config(source)] {
        return check_and_download_update(app, config);
      };
      auto executor = co_await asio::this_coro::executor;
      auto waiting = on_blocking_pool(app.runtime().blocking(), executor, std::move(check));
      const CheckResult checked = co_await std::move(waiting);
      if (!checked) write_app_log(app, "warn", fmt::format("update check failed: {}", checked.error()));
    }
    // The interval starts when the check is over: after a check that took 10 s, the next one
    // starts 1810 s after that one did.
    co_await clock->sleep_for(kCheckInterval);
  }
}

void spawn_update_check(App& app, UpdateSource source, std::shared_ptr<UpdateClock> clock) {
  // The coroutine owns its source and clock, but app is a reference and has to outlive the loop.
  asio::co_spawn(app.runtime().executor(), update_loop(app, std::move(source), std::move(clock)), asio::detached);
}

void spawn_update_check(App& app, const AppConfig& config) {
  spawn_update_check(app, update_source(config), steady_update_clock());
}

std::expected<void, std::string> install_and_restart(std::string_view payload,
                                                     const std::filesystem::path& program_folder,
                                                     const std::vector<std::string>& args) {
  auto program = install_release(payload, program_folder);
  if (!program) return std::unexpected(program.error());
  // The new release is already in place here. When the start fails, this process goes on and the
  // caller gets the text.
  if (auto started = platform::start_after_exit(*program, args); !started)
    return std::unexpected(fmt::format("the new version can't be started: {}", started.error()));
  // _Exit skips destructors and exit handlers and need not write out buffered streams, so they are
  // flushed first.
  std::fflush(nullptr);
  std::_Exit(0);
}

Installer replace_program_installer() {
  return [](const PendingUpdate& update) -> std::expected<void, std::string> {
    // Both are read before the release in use changes.
    auto program = platform::program_path();
    if (!program) return std::unexpected(fmt::format("can't find this program's file: {}", program.error()));
    auto args = platform::own_arguments();
    if (!args) return std::unexpected(args.error());
    // On success the process ends with this lock still held; a failure releases it on return.
    std::lock_guard lock(install_mutex());
    return install_and_restart(update.payload, program_folder_of(*program), *args);
  };
}

void tidy_after_start() {
  auto program = platform::program_path();
  // Without the program's path there is no folder to sweep, and the start goes on without a
  // message.
  if (!program) return;
  std::lock_guard lock(install_mutex());
  tidy_program_folder(program_folder_of(*program), program->parent_path());
}

std::expected<void, std::string> install_pending_update(Pending& pending, const Installer& install) {
  std::optional<PendingUpdate> taken;
  {
    std::lock_guard lock(pending.mutex);
    // exchange leaves the record empty, where only moving from the optional would leave it holding
    // a moved-from update. Of two calls at once, one gets the update and the other finds nothing.
    taken = std::exchange(pending.value, std::nullopt);
  }
  if (!taken) return std::unexpected(std::string(kNothingDownloaded));
  return install(*taken);
}

}  // namespace tarnwick::update
