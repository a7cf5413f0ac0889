#pragma once
// Runs the helper in-process on a manual clock against the simulated Steam:
// requests are scheduled at moments of virtual time, events and diagnostic
// lines are recorded with the moment they were written.
#include <chrono>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "clock.hpp"
#include "helper.hpp"
#include "sim_steam.hpp"

namespace vestrel_steam::testing {

using namespace std::chrono_literals;

class ManualClock final : public Clock {
 public:
  Instant now() override { return now_; }
  void sleep_for(Duration d) override { advance_to(now_ + d); }
  bool wait_for(std::condition_variable&, std::unique_lock<std::mutex>& lock, Duration d,
                const std::function<bool()>& ready) override {
    if (ready()) return true;
    const bool forever = d == kForever;
    const Instant deadline = forever ? Instant::max() : now_ + d;
    for (;;) {
      lock.unlock();
      const bool due = !steps_.empty() && steps_.begin()->first <= deadline;
      if (due) {
        run_next();
      } else if (forever && when_idle_) {
        // Nothing will ever arrive: let the test end the conversation.
        auto idle = std::move(when_idle_);
        when_idle_ = nullptr;
        idle();
      } else if (forever) {
        lock.lock();
        throw std::logic_error("the helper waits forever and nothing is scheduled");
      } else {
        now_ = deadline;
      }
      lock.lock();
      if (ready()) return true;
      if (!forever && now_ >= deadline) return false;
    }
  }

  // Runs `step` when virtual time reaches `since_start`.
  void at(Duration since_start, std::function<void()> step) {
    steps_.emplace(origin_ + since_start, std::move(step));
  }
  void when_idle(std::function<void()> step) { when_idle_ = std::move(step); }
  Duration elapsed() const { return now_ - origin_; }

 private:
  void run_next() {
    auto node = steps_.extract(steps_.begin());
    if (node.key() > now_) now_ = node.key();
    node.mapped()();
  }
  void advance_to(Instant target) {
    while (!steps_.empty() && steps_.begin()->first <= target) run_next();
    if (target > now_) now_ = target;
  }

  const Instant origin_ = Instant{} + std::chrono::hours(1000);
  Instant now_ = origin_;
  std::multimap<Instant, std::function<void()>> steps_;
  std::function<void()> when_idle_;
};

template <class T>
struct Timed {
  Clock::Duration at;
  T value;
};

class RecordingOutput final : public Output {
 public:
  explicit RecordingOutput(ManualClock& clock) : clock_(clock) {}
  void write_event(const Event& e) override { events.push_back({clock_.elapsed(), e}); }
  void diag(std::string_view line) override { diags.push_back({clock_.elapsed(), std::string(line)}); }

  std::vector<Timed<Event>> events;
  std::vector<Timed<std::string>> diags;

  template <class T>
  std::vector<Timed<T>> all() const {
    std::vector<Timed<T>> out;
    for (const auto& e : events)
      if (const auto* v = std::get_if<T>(&e.value)) out.push_back({e.at, *v});
    return out;
  }
  std::vector<std::string> wire() const {
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(encode_event(e.value));
    return out;
  }
  std::vector<std::string> diag_lines() const {
    std::vector<std::string> out;
    for (const auto& d : diags) out.push_back(d.value);
    return out;
  }

 private:
  ManualClock& clock_;
};

struct Rig {
  explicit Rig(SimScenario scenario, bool dry_run = false)
      : sim(std::move(scenario), clock), dry_run(dry_run) {}
  // Whatever a test looks at, the helper must not have broken a rule Steam
  // holds its callers to (a query released twice, say).
  ~Rig() {
    for (const auto& fault : sim.faults()) ADD_FAILURE() << "the simulated Steam saw a fault: " << fault;
  }
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  // Queues a request at a moment of virtual time.
  void send(Clock::Duration at, Request request) {
    clock.at(at, [this, request] { queue.push(request); });
  }
  void send_line(Clock::Duration at, std::string line) {
    clock.at(at, [this, line] {
      auto r = read_request(line);
      queue.push(r ? Incoming{*r} : Incoming{Unreadable{r.error()}});
    });
  }
  // Runs the helper until it ends; once it waits with nothing left to come,
  // the input ends.
  int run() { return run_through(sim); }
  // The same, with the helper talking to `steam`, which in turn may carry
  // the calls out on `sim`.
  int run_through(SteamApi& steam) {
    clock.when_idle([this] { queue.push(EndOfInput{}); });
    return helper_main(dry_run, steam, session);
  }
  std::size_t journal_count(std::string_view prefix) const {
    std::size_t n = 0;
    for (const auto& line : sim.journal())
      if (line.starts_with(prefix)) ++n;
    return n;
  }

  ManualClock clock;
  RecordingOutput out{clock};
  RequestQueue queue{clock};
  Session session{clock, out, queue};
  SimSteam sim;
  bool dry_run;
};

inline SimItem installed_item(WorkshopId id, std::uint32_t timestamp = 1'700'000'000) {
  SimItem item;
  item.id = id;
  item.subscribed = true;
  item.installed = true;
  item.timestamp = timestamp;
  item.time_updated = timestamp;
  item.size_on_disk = 1000;
  return item;
}

inline SimItem fresh_item(WorkshopId id) {
  SimItem item;
  item.id = id;
  return item;
}

// Subscribed, not yet downloaded.
inline SimItem subscribed_item(WorkshopId id) {
  SimItem item = fresh_item(id);
  item.subscribed = true;
  return item;
}

inline double seconds(Clock::Duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace vestrel_steam::testing
