#include "steam/steam_helper.hpp"

#include <algorithm>
#include <thread>

#include <fmt/format.h>

#include "steam/plain_text.hpp"
#include "platform/stdio.hpp"
#include "platform/text.hpp"
#include "platform/threads.hpp"
#include "platform/user_folders.hpp"
#include "shell/system_words.hpp"

namespace tarnwick {
namespace fs = std::filesystem;
namespace {

using namespace std::chrono_literals;
namespace vs = vestrel_steam;

constexpr std::string_view kDryRunArg = "--dry-run";
constexpr std::string_view kReaderThread = "steam-helper-out";
constexpr std::size_t kReadBuffer = 8192;
constexpr std::size_t kShownLineChars = 200;
constexpr auto kFirstEventWait = 30s;
constexpr auto kStartLook = 250ms;  // how often the wait for the first event looks at the job's stop
constexpr auto kQuitWaitSeconds = 9;  // killed once more than this many whole seconds have passed
constexpr auto kExitPoll = 50ms;

class RealClock final : public HelperClock {
 public:
  Instant now() const override { return std::chrono::steady_clock::now(); }
  bool wait(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, std::chrono::milliseconds limit,
            const std::function<bool()>& ready) const override {
    return cv.wait_for(lock, limit, ready);
  }
  void sleep(std::chrono::milliseconds d) const override { std::this_thread::sleep_for(d); }
};

// One complete line of the helper's output.
bool take_line(std::string_view raw, EventChannel& channel, const std::function<void(std::string_view)>& diag) {
  if (raw.ends_with('\r')) raw.remove_suffix(1);
  if (!platform::is_valid_utf8(raw)) return false;
  auto event = vs::read_event(raw);
  if (!event) {
    diag(fmt::format("unreadable helper line ({}): {}", event.error(), first_chars(raw, kShownLineChars)));
    return true;
  }
  return channel.send(std::move(*event));
}

}  // namespace

std::optional<fs::path> helper_path_in(const fs::path& folder) {
  std::error_code ec;
  auto path = folder / kHelperProgram;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  return path;
}

std::optional<fs::path> helper_path() {
  auto self = platform::program_path();
  if (!self || !self->has_parent_path()) return std::nullopt;
  return helper_path_in(self->parent_path());
}

const HelperClock& real_helper_clock() {
  static const RealClock clock;
  return clock;
}

void write_helper_diag(std::string_view line) { (void)platform::write_stderr(fmt::format("tarnwick: {}\n", line)); }

// ---------------------------------------------------------------- channel

bool EventChannel::send(vs::Event event) {
  std::lock_guard lock(mutex_);
  if (receiver_gone_) return false;
  queue_.push_back(std::move(event));
  cv_.notify_all();
  return true;
}

void EventChannel::close_sending() {
  std::lock_guard lock(mutex_);
  sending_closed_ = true;
  cv_.notify_all();
}

void EventChannel::drop_receiver() {
  std::lock_guard lock(mutex_);
  receiver_gone_ = true;
  queue_.clear();
}

EventChannel::Received EventChannel::receive(std::chrono::milliseconds limit, const HelperClock& clock) {
  std::unique_lock lock(mutex_);
  clock.wait(cv_, lock, limit, [&] { return !queue_.empty() || sending_closed_; });
  if (!queue_.empty()) {
    Received r{Got::kEvent, std::move(queue_.front())};
    queue_.pop_front();
    return r;
  }
  return {sending_closed_ ? Got::kClosed : Got::kNothing, {}};
}

// ---------------------------------------------------------------- reader

void read_helper_output(platform::PipeEnd output, std::shared_ptr<EventChannel> channel,
                        std::function<void(std::string_view)> diag) {
  std::string pending;
  char buffer[kReadBuffer];
  bool going = true;
  while (going) {
    const auto n = output.read_some(buffer);
    if (n <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(n));
    std::size_t start = 0;
    for (auto nl = pending.find('\n'); nl != std::string::npos; nl = pending.find('\n', start)) {
      going = take_line(std::string_view(pending).substr(start, nl - start), *channel, diag);
      start = nl + 1;
      if (!going) break;
    }
    pending.erase(0, start);
  }
  output.close();
  channel->close_sending();
}

// ---------------------------------------------------------------- helper

SteamHelper::SteamHelper(platform::ChildProcess process, std::shared_ptr<EventChannel> events,
                         const HelperSetup& setup)
    : process_(std::move(process)), events_(std::move(events)), clock_(setup.clock), diag_(setup.diag) {}

SteamHelper::SteamHelper(SteamHelper&& other) noexcept
    : process_(std::exchange(other.process_, std::nullopt)),
      events_(std::move(other.events_)),
      clock_(other.clock_),
      diag_(std::move(other.diag_)) {}

SteamHelper::~SteamHelper() { destroy(); }

void SteamHelper::destroy() {
  if (process_) {
    // A failing check counts as still running: the kill then reaps it.
    if (!process_->try_wait()) kill();
    process_.reset();  // closes its pipes
  }
  if (events_) events_->drop_receiver();
  events_.reset();
}

std::expected<SteamHelper, std::string> SteamHelper::spawn(bool dry_run, const HelperSetup& setup,
                                                           const std::atomic<bool>* cancel) {
  auto path = setup.locate();
  if (!path) return std::unexpected(std::string(kHelperMissing));

  platform::ChildProcess::Options options;
  options.argv = {path->string()};
  if (dry_run) options.argv.emplace_back(kDryRunArg);
  options.pipe_input = true;
  options.pipe_output = true;  // standard error stays ours: its lines show beside our own
  auto child = platform::ChildProcess::start(options);
  if (!child) {
    setup.diag(fmt::format("couldn't start the Steam helper: {}", child.error()));
    return std::unexpected(fmt::format("{}{}{}", kHelperStopped, system_words::kSystemSaid, child.error()));
  }

  auto channel = std::make_shared<EventChannel>();
  auto started = platform::start_detached_thread(
      kReaderThread, [out = std::make_shared<platform::PipeEnd>(child->take_output()), channel, diag = setup.diag] {
        read_helper_output(std::move(*out), channel, diag);
      });
  if (!started) return std::unexpected(started.error());  // the child sees its input end and stops
  SteamHelper helper(std::move(*child), std::move(channel), setup);

  // Starting Steamworks can take long (a Steam client that is starting or
  // updating answers late), and a job stopped meanwhile must not wait it out.
  EventChannel::Received first;
  const auto waiting_since = helper.clock().now();
  for (;;) {
    if (cancel && cancel->load()) {
      helper.kill();
      return std::unexpected(std::string(kHelperStopped));
    }
    const auto left =
        kFirstEventWait - std::chrono::duration_cast<std::chrono::milliseconds>(helper.clock().now() - waiting_since);
    if (left <= 0ms) break;
    first = helper.receive(std::min<std::chrono::milliseconds>(left, kStartLook));
    if (first.got != EventChannel::Got::kNothing) break;
  }
  switch (first.got) {
    case EventChannel::Got::kNothing:
      helper.kill();
      return std::unexpected(std::string(kHelperNoAnswer));
    case EventChannel::Got::kClosed:
      return std::unexpected(std::string(kHelperStopped));
    case EventChannel::Got::kEvent:
      break;
  }
  if (std::holds_alternative<vs::events::Ready>(first.event)) return helper;
  if (auto* error = std::get_if<vs::events::Error>(&first.event)) return std::unexpected(error->message);
  setup.diag(fmt::format("unexpected first helper event: {}", vs::describe_event(first.event)));
  return std::unexpected(std::string(kHelperStopped));
}

std::expected<void, std::string> SteamHelper::send(const vs::Request& request) {
  if (!process_ || !process_->input().is_open()) return std::unexpected(std::string(kHelperInputClosed));
  auto written = process_->input().write_all(vs::encode_request(request) + "\n");
  if (!written) {
    diag_(fmt::format("writing to the Steam helper failed: {}", written.error()));
    return std::unexpected(std::string(kHelperStopped));
  }
  return {};
}

EventChannel::Received SteamHelper::receive(std::chrono::milliseconds limit) {
  if (!events_) return {EventChannel::Got::kClosed, {}};
  return events_->receive(limit, *clock_);
}

void SteamHelper::shutdown() {
  if (!process_) return;
  (void)send(vs::Request{vs::Op::Quit, {}});
  process_->input().close();
  const auto start = clock_->now();
  for (;;) {
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(clock_->now() - start).count();
    if (whole > kQuitWaitSeconds) {
      kill();
      break;
    }
    if (process_->try_wait()) break;
    clock_->sleep(kExitPoll);
  }
  destroy();
}

void SteamHelper::kill() {
  if (process_) process_->kill();
}

}  // namespace tarnwick
