#pragma once
// The application's side of tarnwick-steam: one helper process per Steam job,
// started from beside this program, handed one request, read by a thread of
// its own ("steam-helper-out") and ended again. The job loops that drive it
// are in helper_jobs.hpp.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/process.hpp"
#include "steam/steam_detect.hpp"
#include "vestrel_steam/protocol.hpp"

namespace tarnwick {

inline constexpr std::string_view kHelperProgram = "tarnwick-steam";
inline constexpr std::string_view kHelperStopped =
    "Tarnwick's connection to Steam stopped. Restart Steam, then try again.";
inline constexpr std::string_view kHelperNoAnswer = "Steam didn't answer. Restart Steam, then try again.";
inline constexpr std::string_view kHelperMissing =
    "Part of Tarnwick is missing (tarnwick-steam). Reinstall Tarnwick.";
inline constexpr std::string_view kHelperInputClosed = "helper input closed";

// The helper in the folder of the running program, when a regular file of
// that name is there; never looked up on PATH.
std::optional<std::filesystem::path> helper_path();
std::optional<std::filesystem::path> helper_path_in(const std::filesystem::path& folder);

// Time as the job loops see it. The real clock waits for real; tests put in
// one that lets long silent stretches pass at once.
class HelperClock {
 public:
  using Instant = std::chrono::steady_clock::time_point;
  virtual ~HelperClock() = default;
  virtual Instant now() const = 0;
  // Waits on `cv` (its `lock` held) until `ready` answers true or `limit`
  // has passed on this clock; answers `ready` at the end.
  virtual bool wait(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                    std::chrono::milliseconds limit, const std::function<bool()>& ready) const = 0;
  virtual void sleep(std::chrono::milliseconds d) const = 0;
};
const HelperClock& real_helper_clock();

// Writes one developer line to standard error as "tarnwick: {line}".
void write_helper_diag(std::string_view line);

// Where the helper is, which Steam holds DayZ (dayz_steam: the helper may not
// reach it), how time passes and where developer lines go; the defaults are
// the real ones.
struct HelperSetup {
  std::function<std::optional<std::filesystem::path>()> locate = [] { return helper_path(); };
  std::function<std::optional<DayzSteam>()> dayz_steam = [] { return tarnwick::dayz_steam(local_system()); };
  const HelperClock* clock = &real_helper_clock();
  std::function<void(std::string_view)> diag = write_helper_diag;
};

// The events of one helper, from its reader thread to its job loop. Unbounded;
// it reports itself closed once the reader has ended and every queued event
// has been taken.
class EventChannel {
 public:
  enum class Got { kEvent, kNothing, kClosed };
  struct Received {
    Got got = Got::kNothing;
    vestrel_steam::Event event;
  };

  // False once the receiving side has gone.
  bool send(vestrel_steam::Event event);
  void close_sending();
  void drop_receiver();
  // One event, waiting at most `limit` on `clock`.
  Received receive(std::chrono::milliseconds limit, const HelperClock& clock);

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<vestrel_steam::Event> queue_;
  bool sending_closed_ = false;
  bool receiver_gone_ = false;
};

// The body of the thread "steam-helper-out": reads the helper's output line
// by line, hands each event to the channel and writes a developer line for
// each line it cannot read. It ends at the end of the output, a read error,
// a line that is not UTF-8, or once the receiver has gone; then it closes the
// pipe and the channel.
void read_helper_output(platform::PipeEnd output, std::shared_ptr<EventChannel> channel,
                        std::function<void(std::string_view)> diag);

// One running helper, owned by the job that started it and never shared.
// Destroying it kills a helper that still runs.
class SteamHelper {
 public:
  // Starts the helper ("--dry-run" with dry_run) and waits up to 30 s for
  // its first event: ready gives the helper, an error event its message.
  // While it waits it looks at `cancel` (when given) every quarter of a
  // second: once set, the helper is ended and the answer is kHelperStopped;
  // the job that asked tells its own stop from that by the flag.
  static std::expected<SteamHelper, std::string> spawn(bool dry_run, const HelperSetup& setup = {},
                                                       const std::atomic<bool>* cancel = nullptr);

  SteamHelper(SteamHelper&& other) noexcept;
  SteamHelper& operator=(SteamHelper&&) = delete;
  ~SteamHelper();

  // Writes the request as one line.
  std::expected<void, std::string> send(const vestrel_steam::Request& request);
  EventChannel::Received receive(std::chrono::milliseconds limit);
  // Asks the helper to quit, closes its input, gives it 10 s to end and then
  // kills it. The handle is spent afterwards.
  void shutdown();
  // Ends the helper at once and waits for it; failures are ignored.
  void kill();

  const HelperClock& clock() const { return *clock_; }
  void diag(std::string_view line) const { diag_(line); }

 private:
  SteamHelper(platform::ChildProcess process, std::shared_ptr<EventChannel> events, const HelperSetup& setup);
  void destroy();

  std::optional<platform::ChildProcess> process_;
  std::shared_ptr<EventChannel> events_;
  const HelperClock* clock_;
  std::function<void(std::string_view)> diag_;
};

}  // namespace tarnwick
