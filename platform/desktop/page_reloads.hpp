#pragma once
// How often a page whose web process ended is loaded again: at most `limit`
// times within any `span`, so that a page that takes its process down as it
// loads doesn't start one process after another for ever. And when: once
// what the lost page had under way has ended, or after a bounded wait.
#include <chrono>
#include <cstddef>
#include <deque>

namespace platform::desktop {

class PageReloads {
 public:
  using Clock = std::chrono::steady_clock;

  PageReloads(std::size_t limit, Clock::duration span) : limit_(limit), span_(span) {}

  // Whether the page is loaded again now; a yes counts against the limit.
  bool take(Clock::time_point now) {
    while (!taken_.empty() && now - taken_.front() >= span_) taken_.pop_front();
    if (taken_.size() >= limit_) return false;
    taken_.push_back(now);
    return true;
  }

 private:
  std::size_t limit_;
  Clock::duration span_;
  std::deque<Clock::time_point> taken_;
};

// Whether the page is loaded again now, `waited` after its process ended:
// once nothing the lost page started is still under way (`settled`), so that
// the new page never meets work it can't see, or once it has waited
// `longest`, so that work that doesn't end can't keep the window without a
// page.
inline bool reload_due(bool settled, PageReloads::Clock::duration waited, PageReloads::Clock::duration longest) {
  return settled || waited >= longest;
}

}  // namespace platform::desktop
