#pragma once
// Requests travel from the reader thread to the main thread through this
// queue; it is the only thing the two threads share.
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "clock.hpp"
#include "vestrel_steam/protocol.hpp"

namespace vestrel_steam {

struct Unreadable {
  std::string detail;
};
struct EndOfInput {};
using Incoming = std::variant<Request, Unreadable, EndOfInput>;

class RequestQueue {
 public:
  explicit RequestQueue(Clock& clock) : clock_(clock) {}

  // False once the main thread has stopped taking entries.
  bool push(Incoming entry);
  // The reader is gone; once the queue is empty the main thread sees the end
  // of input even if no EndOfInput was pushed.
  void close_producer();
  void close_consumer();

  // Waits at most `d` on the queue's clock; nothing within that time gives
  // nullopt. A closed, empty queue gives EndOfInput.
  std::optional<Incoming> pop_for(Clock::Duration d);
  std::optional<Incoming> try_pop() { return pop_for(Clock::Duration::zero()); }
  Incoming pop() { return *pop_for(Clock::kForever); }

 private:
  Clock& clock_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Incoming> entries_;
  bool producer_closed_ = false;
  bool consumer_closed_ = false;
};

}  // namespace vestrel_steam
