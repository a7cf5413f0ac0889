#pragma once
// The update task and what it keeps: 20 s after start, then every 1800 s, it
// asks the release manifest for a newer release, downloads and verifies it,
// keeps it in `update::Pending`, writes "update {version} downloaded" to the
// application log and emits "update". A failure writes one "warn" line and
// waits for the next wake like a success; a kept update is not looked up
// again. `update_install` takes the kept update out and installs it.
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "update/pending.hpp"
#include "update/updater.hpp"

namespace tarnwick {
class App;
struct AppConfig;
}  // namespace tarnwick

namespace tarnwick::update {

inline constexpr std::chrono::seconds kFirstCheckDelay{20};
inline constexpr std::chrono::seconds kCheckInterval{1800};
inline constexpr std::string_view kNothingDownloaded = "no update downloaded";

// The task's sleep, injected so that its schedule can be tested without waiting.
class UpdateClock {
 public:
  virtual ~UpdateClock() = default;
  virtual asio::awaitable<void> sleep_for(std::chrono::seconds duration) = 0;
};
std::shared_ptr<UpdateClock> steady_update_clock();

// The built-in settings the task makes each check's updater from.
struct UpdateSource {
  std::string endpoint;
  std::string public_key;
  std::string version;
};
UpdateSource update_source(const AppConfig& config);

// One check's settings: TARNWICK_UPDATE_URL, read now, stands in for the
// built-in manifest address. The key always stays the built-in one.
UpdaterConfig updater_config(const UpdateSource& source);

// The version of the kept update, if any.
std::optional<std::string> pending_update_version(Pending& pending);

// One check and, when a newer release exists, its download (blocking).
std::expected<void, std::string> check_and_download_update(App& app, const UpdaterConfig& config);

// The task body; never returns.
asio::awaitable<void> update_loop(App& app, UpdateSource source, std::shared_ptr<UpdateClock> clock);

// Starts the task on the async runtime and returns at once; called once by
// the setup step.
void spawn_update_check(App& app, const AppConfig& config);
void spawn_update_check(App& app, UpdateSource source, std::shared_ptr<UpdateClock> clock);

// Installs a taken update: on success it does not return (the process ends).
using Installer = std::function<std::expected<void, std::string>(const PendingUpdate&)>;

// Makes the release the one in use in the running program's folder, starts
// the new program with this process's arguments once this process has
// ended, and ends this process with exit code 0 at once: the steps that run
// when the event loop ends are skipped.
Installer replace_program_installer();

// The same with the program folder and arguments given.
std::expected<void, std::string> install_and_restart(std::string_view payload,
                                                     const std::filesystem::path& program_folder,
                                                     const std::vector<std::string>& args);

// Sweeps what an interrupted install left in the running program's folder.
// Called once at start, off the event loop.
void tidy_after_start();

// Takes the kept update out (the record is empty afterwards, whatever
// happens) and hands it to `install`. "no update downloaded" when none was kept.
std::expected<void, std::string> install_pending_update(Pending& pending, const Installer& install);

}  // namespace tarnwick::update
