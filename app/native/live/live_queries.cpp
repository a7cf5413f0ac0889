#include "live/live_queries.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

namespace tarnwick::live {
namespace {

bool round_overtaken(const LiveState& state, std::uint64_t generation) {
  return state.generation.load() != generation || state.is_paused();
}

// A query that has started always ends in an event: no gate, no pause check.
asio::awaitable<void> round_query_task(LiveContext live, LiveJob job, GatePass pass) {
  auto info = co_await query_server(*live.state, std::move(job.key), job.address, pass.notice());
  live.emit(info);
}

asio::awaitable<void> live_round(LiveContext live, std::vector<LiveJob> jobs, std::uint64_t generation) {
  auto& state = *live.state;
  for (auto& job : jobs) {
    if (round_overtaken(state, generation)) co_return;
    auto pass = co_await state.pacing_gate(false);
    if (round_overtaken(state, generation)) co_return;
    state.mark_queried(job.address);
    asio::co_spawn(live.executor, round_query_task(live, std::move(job), std::move(pass)), asio::detached);
  }
}

asio::awaitable<void> selected_query_task(LiveContext live, LiveJob job) {
  auto pass = co_await live.state->pacing_gate(false);
  if (live.state->is_paused()) co_return;  // the address stays marked
  auto info = co_await query_server(*live.state, std::move(job.key), job.address, pass.notice());
  live.emit(info);
}

// Removes the flight and hands its outcome to every caller that joined; a
// worker that ends without one (abandoned) closes the flight instead.
class FlightEnd {
 public:
  FlightEnd(LiveState& state, Address address) : state_(state), address_(address) {}
  ~FlightEnd() { end(std::nullopt); }
  void end(std::optional<Flight::Outcome> outcome) {
    if (done_) return;
    done_ = true;
    std::shared_ptr<Flight> flight;
    {
      auto maps = state_.lock();
      auto it = maps->in_flight.find(address_);
      if (it == maps->in_flight.end()) return;
      flight = std::move(it->second);
      maps->in_flight.erase(it);
    }
    // Receivers subscribe under the lock while the entry stands, so once it
    // is gone every receiver of this flight is in place.
    if (outcome) flight->finish(std::move(*outcome));
    else flight->close();
  }
  FlightEnd(const FlightEnd&) = delete;
  FlightEnd& operator=(const FlightEnd&) = delete;

 private:
  LiveState& state_;
  Address address_;
  bool done_ = false;
};

asio::awaitable<void> refresh_worker(std::shared_ptr<LiveState> state, std::string key, Address address) {
  FlightEnd end(*state, address);
  auto pass = co_await state->pacing_gate(true);
  if (state->is_paused()) {
    end.end(Flight::Outcome(std::unexpected(std::string(kPausedText))));
    co_return;
  }
  state->mark_queried(address);
  auto info = co_await query_server(*state, std::move(key), address, pass.notice());
  end.end(Flight::Outcome(std::move(info)));
}

}  // namespace

void live_visible(const LiveContext& live, std::span<const std::string> keys, bool forced) {
  auto& state = *live.state;
  if (state.is_paused()) return;
  auto jobs = state.schedule_queries(keys, forced ? std::chrono::nanoseconds(kForcedMaxAge)
                                                  : std::chrono::nanoseconds(kVisibleMaxAge));
  // Raised even with nothing to do, so that every unpaused call ends older rounds.
  const std::uint64_t generation = state.generation.fetch_add(1) + 1;
  if (jobs.empty()) return;
  asio::co_spawn(live.executor, live_round(live, std::move(jobs), generation), asio::detached);
}

bool live_selected(const LiveContext& live, const std::string& key) {
  auto& state = *live.state;
  if (state.is_paused()) return false;
  auto jobs = state.schedule_queries(std::span(&key, 1), kSelectedMaxAge);
  if (jobs.empty()) return false;
  state.mark_queried(jobs.front().address);
  asio::co_spawn(live.executor, selected_query_task(live, std::move(jobs.front())), asio::detached);
  return true;
}

asio::awaitable<std::expected<ServerInfo, std::string>> live_refresh(LiveContext live, std::string key) {
  auto& state = *live.state;
  if (state.is_paused()) co_return std::unexpected(std::string(kPausedText));
  auto job = state.resolve_server_key(key);
  if (!job) co_return std::unexpected(job.error());
  std::shared_ptr<Flight::Receiver> receiver;
  bool start = false;
  {
    auto maps = state.lock();
    auto& flight = maps->in_flight[job->address];
    start = !flight;
    if (start) flight = std::make_shared<Flight>();
    receiver = flight->subscribe(live.executor);
  }
  if (start)
    asio::co_spawn(live.executor, refresh_worker(live.state, std::move(job->key), job->address), asio::detached);
  co_return co_await receive(std::move(receiver));
}

asio::awaitable<ServerInfo> query_server(LiveState& state, std::string key, Address address,
                                         vornick::SentNotice sent) {
  auto pool = co_await state.get_query_pool();
  if (!pool) co_return failed_server_info(std::move(key), pool.error());
  auto reply = co_await (*pool)->info(address, std::move(sent));
  if (!reply) co_return failed_server_info(std::move(key), reply.error());
  co_return build_server_info(std::move(key), reply->info, reply->ping);
}

}  // namespace tarnwick::live
