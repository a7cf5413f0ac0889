// Throughput and client CPU of the query pool against fake servers in another
// process, a raw blocking sendto/recvfrom ping-pong on the same loopback as
// the baseline, and the decoders' cost per call. Prints `name value` lines;
// the last is `ratio X`: client CPU per exchange of open Info at 64 in flight
// over the raw baseline's, the median of five runs of each.
//   bench-query READY.json [--scale X] [--runs N]
// `--scale` (above 0, at most 1) does that share of every count of exchanges
// and calls, `--runs` sets the runs of the ratio: `make test` runs it small.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>
#include <iostream>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <asio/bind_cancellation_slot.hpp>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "a2s_encode.hpp"
#include "platform/fs.hpp"
#include "scenario.hpp"
#include "vornick/pool.hpp"
#include "vornick/reader.hpp"
#include "vornick/workshop.hpp"

namespace {

using namespace std::chrono_literals;
using vornick::Endpoint;
using vornick::QueryKind;

struct Options {
  double scale = 1;
  int runs = 5;
};

// The options after the readiness file, each `--name value`.
std::optional<Options> read_options(std::span<char* const> args) {
  Options options;
  // An odd count means a name without its value; refusing it here keeps args[i + 1] within the
  // span.
  if (args.size() % 2 != 0) return std::nullopt;
  for (std::size_t i = 0; i < args.size(); i += 2) {
    const std::string_view name = args[i], value = args[i + 1];
    const char* end = value.data() + value.size();
    std::from_chars_result read{};
    if (name == "--scale") {
      read = std::from_chars(value.data(), end, options.scale);
      // NaN fails both comparisons, so this negated form refuses it, where testing for `<= 0 || >
      // 1` would let it through.
      if (!(options.scale > 0 && options.scale <= 1)) return std::nullopt;
    } else if (name == "--runs") {
      read = std::from_chars(value.data(), end, options.runs);
      if (options.runs < 1) return std::nullopt;
    } else {
      return std::nullopt;
    }
    // Text that is no number leaves the default in place, which passes the range checks above, so
    // it is caught here. A `ptr` short of `end` refuses trailing text such as `5x`.
    if (read.ec != std::errc{} || read.ptr != end) return std::nullopt;
  }
  return options;
}

// That share of a count, at least one.
std::size_t share(std::size_t count, double scale) {
  // 500 at 0.01 gives 5; at 0.0005 the product 0.25 rounds to 0 and is raised to 1, so a count
  // used later as a divisor is not zero.
  return std::max<std::size_t>(1, static_cast<std::size_t>(std::llround(static_cast<double>(count) * scale)));
}

// Processor time of this whole process, so what the servers spend in theirs stays out of the
// figure.
double cpu_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }
double wall_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Times are in seconds. An exchange that failed still took time, so print divides by ok and failed
// together.
struct Measured {
  double wall = 0, cpu = 0;
  std::size_t ok = 0, failed = 0;
};

void print(const std::string& name, const Measured& m) {
  const auto n = static_cast<double>(m.ok + m.failed);
  fmt::print("{}_exchanges_per_s {:.0f}\n", name, n / m.wall);
  fmt::print("{}_cpu_us_per_exchange {:.2f}\n", name, m.cpu / n * 1e6);
  if (m.failed) fmt::print("{}_failed {}\n", name, m.failed);
}

// `count` exchanges over `servers` (round robin), `in_flight` at a time.
Measured drive(asio::io_context& io, const vornick::QueryPool& pool, const std::vector<Endpoint>& servers,
               QueryKind kind, std::size_t in_flight, std::size_t count) {
  // Starts `in_flight` coroutines that draw from one shared counter until `count` exchanges have
  // been started. They run only inside run_one below, on this thread, so `next`, `running` and `m`
  // need no lock, and the captured references stay valid because the function waits for the last
  // worker.
  Measured m;
  std::size_t next = 0, running = 0;
  const double wall0 = wall_seconds(), cpu0 = cpu_seconds();
  for (std::size_t w = 0; w < in_flight; ++w) {
    ++running;
    asio::co_spawn(io, [&]() -> asio::awaitable<void> {
      while (next < count) {
        // No suspension lies between the test of `next` and its increment, so no index is drawn
        // twice or beyond `count`. With 3 servers and 10 exchanges, server 0 gets indices 0, 3, 6
        // and 9.
        const Endpoint ep = servers[next++ % servers.size()];
        auto reply = co_await pool.query(ep, kind);
        ++(reply ? m.ok : m.failed);
      }
      // A worker that throws never gets here. Its completion handler rethrows, which carries the
      // exception out of run_one; swallowed there, it would leave the loop below waiting on
      // `running` for good.
      --running;
    }, [](std::exception_ptr e) { if (e) std::rethrow_exception(e); });
  }
  while (running) io.run_one();
  m.wall = wall_seconds() - wall0;
  m.cpu = cpu_seconds() - cpu0;
  return m;
}

// One request out, one datagram in, with no coroutine, timeout or parsing. The receive blocks
// until something arrives, and the request carries no challenge, so `server` has to be one that
// answers such a request directly.
Measured raw_ping_pong(asio::io_context& io, const Endpoint& server, std::size_t count) {
  asio::ip::udp::socket socket(io, asio::ip::udp::endpoint(asio::ip::udp::v4(), 0));
  const std::string request = vornick::build_request(QueryKind::Info, std::nullopt);
  // Larger than any UDP payload over IPv4 (65507 bytes), so no reply is cut short.
  std::vector<char> buffer(65536);
  Measured m;
  const double wall0 = wall_seconds(), cpu0 = cpu_seconds();
  for (std::size_t i = 0; i < count; ++i) {
    socket.send_to(asio::buffer(request), server);
    Endpoint from;
    socket.receive_from(asio::buffer(buffer), from);
    ++m.ok;
  }
  m.wall = wall_seconds() - wall0;
  m.cpu = cpu_seconds() - cpu0;
  return m;
}

// Stores to a volatile must really happen, which keeps the optimizer from dropping decoder calls
// whose results nobody reads.
volatile std::size_t sink;

// Times `f` by the wall clock and prints the mean per call. `f` returns a size taken from the
// decoded result, so that the result feeds `sink`; the addition and the store are part of the
// measured time.
template <typename F>
void decoder(const std::string& name, std::size_t iterations, F&& f) {
  for (std::size_t i = 0; i < iterations / 10; ++i) sink = sink + f();  // warm up
  const auto t0 = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < iterations; ++i) sink = sink + f();
  const auto ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
  fmt::print("decode_{}_ns {:.0f}\n", name, ns / static_cast<double>(iterations));
}

// Inputs are encoded once, outside the lambdas, so the timed part holds decoding alone.
void decoders(double scale) {
  namespace fake = tarnwick::fake;
  const auto info = fake::encode_info(fake::default_info("Chernarus 1PP | Hardcore | 3PP off"));
  decoder("info", share(200000, scale), [&] { return vornick::parse_info(info)->name.size(); });
  const std::string keywords = *fake::default_info("x").keywords;
  decoder("keywords", share(200000, scale), [&] { return vornick::parse_keywords(keywords).other.size(); });

  fake::ModBlob blob;
  blob.dlc_mask = 3;
  blob.dlc_hashes = {1, 2};
  for (int i = 0; i < 60; ++i) blob.mods.push_back({static_cast<std::uint32_t>(i * 7919), 1559212036ULL + i * 977, fmt::format("Mod number {}", i), {}});
  blob.description = "A server description of some length, as owners like to write them.";
  auto rules = fake::mod_chunk_rules(fake::escape_mod_blob(fake::encode_mod_blob(blob)), 127);
  // An ordinary pair ahead of the mod chunks, so decode_mod_chunks is given more than chunks to
  // look through.
  rules.insert(rules.begin(), {"dayzmod", "1"});
  const auto rules_payload = fake::encode_rules(rules);
  decoder("rules", share(50000, scale), [&] { return vornick::parse_rules(rules_payload)->size(); });
  // Parsed ahead of time so that the next figure covers the second decoding stage without the
  // first.
  const auto pairs = *vornick::parse_rules(rules_payload);
  decoder("mod_chunks", share(50000, scale), [&] { return vornick::decode_mod_chunks(pairs)->mods.size(); });

  const auto datagrams = fake::reply_datagrams(rules_payload, 1200, 7, fake::SplitOrder::Reversed);
  decoder("split_reassembly", share(50000, scale), [&] {
    // A fresh SplitReply for each call, as it gathers parts across add_part calls. The datagrams
    // come in reversed order, and `size` stays 0 until add_part hands back the joined payload.
    vornick::SplitReply split;
    std::size_t size = 0;
    for (const auto& d : datagrams) {
      auto header = vornick::parse_packet_header(d);
      auto joined = split.add_part(std::get<vornick::SplitPacket>(*header));
      if (*joined) size = (*joined)->size();
    }
    return size;
  });

  // A details reply of 100 items. Doubled braces are fmt's escape for single ones, and the line
  // breaks inside the raw string fall between JSON members, where they are plain white space.
  std::string details = R"({"response":{"result":1,"resultcount":100,"publishedfiledetails":[)";
  for (int i = 0; i < 100; ++i) {
    details += fmt::format(R"({}{{"publishedfileid":"{}","result":1,"creator":"76561198000000000","creator_app_id":221100,
      "consumer_app_id":221100,"filename":"","file_size":"123456789","file_url":"","hcontent_file":"8400000000000{}",
      "preview_url":"https://example.invalid/{}.png","hcontent_preview":"1","title":"Mod {}","description":"Long text",
      "time_created":1543000000,"time_updated":1700000000,"visibility":0,"banned":0,"ban_reason":"","subscriptions":500000,
      "favorited":10,"lifetime_subscriptions":1,"lifetime_favorited":1,"views":1,"tags":[{{"tag":"Mod"}},{{"tag":"Weapons"}}]}})",
                           i ? "," : "", 1559212036 + i, i, i, i);
  }
  details += "]}}";
  decoder("workshop_details_100", share(500, scale),
          [&] { return vornick::parse_published_file_details(details)->size(); });
}

}  // namespace

int main(int argc, char** argv) {
  // The argc test comes first because without a file argument `argv + 2` would lie past `argv +
  // argc`. With the file alone the span is empty and the defaults apply.
  const auto options = argc >= 2 ? read_options(std::span(argv + 2, argv + argc)) : std::nullopt;
  if (!options) {
    std::cerr << "usage: bench-query READY.json (from tarnwick-fake-servers) [--scale X] [--runs N]\n";
    return 2;
  }
  const double scale = options->scale;
  const auto text = platform::read_file(argv[1]);
  if (!text) return 1;
  std::map<std::string, std::vector<Endpoint>> groups;
  const auto ready = nlohmann::json::parse(*text);
  for (const auto& s : ready.at("servers")) {
    const auto name = s.at("name").get<std::string>();
    // The group is the name up to its last dash, so `open-12` lands in `open`; a name without a
    // dash is its own group.
    groups[name.substr(0, name.rfind('-'))].emplace_back(asio::ip::make_address_v4(s.at("address").get<std::string>()),
                                                        s.at("port").get<std::uint16_t>());
  }
  // One silent server in every hundred, each silent one once per pass so
  // that workers do not queue behind each other on the same address.
  std::vector<Endpoint> mixed;
  // With 3 silent servers this makes 300 entries: 99, 199 and 299 are silent servers 0, 1 and 2,
  // the other 297 go round the open ones.
  for (std::size_t i = 0; i < 100 * groups["silent"].size(); ++i) {
    if (i % 100 == 99) mixed.push_back(groups["silent"][i / 100]);
    else mixed.push_back(groups["open"][i % groups["open"].size()]);
  }

  asio::io_context io;
  const vornick::QueryPoolConfig config{500ms, 1};
  auto make_pool = [&] { return *vornick::QueryPool::create(io.get_executor(), 1, config); };
  const std::size_t flights[] = {1, 64, 1024};
  // One at a time does a tenth of the work before scaling: 60000 becomes 6000.
  auto scaled = [&](std::size_t in_flight, std::size_t n) { return share(in_flight == 1 ? n / 10 : n, scale); };

  {
    auto pool = make_pool();
    drive(io, pool, groups["open"], QueryKind::Info, 64, share(5000, scale));  // warm up
    for (auto f : flights) {
      print(fmt::format("open_info_{}", f), drive(io, pool, groups["open"], QueryKind::Info, f, scaled(f, 60000)));
    }
  }
  for (auto f : flights) {
    auto pool = make_pool();  // a new pool knows no challenge
    const auto& guarded = groups["guarded"];
    // Must run before the warm line on the same pool. Exactly guarded.size() exchanges reach each
    // server once, so none is asked with a challenge already learned; this is why the count
    // ignores `scale`.
    print(fmt::format("challenged_info_cold_{}", f), drive(io, pool, guarded, QueryKind::Info, f, guarded.size()));
    print(fmt::format("challenged_info_warm_{}", f), drive(io, pool, guarded, QueryKind::Info, f, scaled(f, 40000)));
  }
  {
    auto pool = make_pool();
    for (auto f : flights) print(fmt::format("rules_single_{}", f), drive(io, pool, groups["rules"], QueryKind::Rules, f, scaled(f, 30000)));
    for (auto f : flights) print(fmt::format("rules_split_{}", f), drive(io, pool, groups["split"], QueryKind::Rules, f, scaled(f, 20000)));
  }
  {
    auto pool = make_pool();
    for (auto f : flights) {
      // At full scale the 300 exchanges of a single worker pass entry 99 of a hundred three times,
      // so three of them meet a silent server.
      print(fmt::format("silent_1pct_info_{}", f),
            drive(io, pool, mixed, QueryKind::Info, f, share(f == 1 ? 300 : 20000, scale)));
    }
  }
  const auto raw = raw_ping_pong(io, groups["open"].front(), share(20000, scale));
  print("raw_pingpong_1", raw);
  decoders(scale);

  // The ratio compares two measurements that other load on the machine
  // sways; take the median of alternating runs of each.
  std::vector<double> ours, theirs;
  {
    // One pool serves all runs, so what it sets up on creation is not charged to any of them.
    auto pool = make_pool();
    for (int i = 0; i < options->runs; ++i) {
      const auto m = drive(io, pool, groups["open"], QueryKind::Info, 64, share(20000, scale));
      ours.push_back(m.cpu / static_cast<double>(m.ok + m.failed));
      const auto r = raw_ping_pong(io, groups["open"].front(), share(5000, scale));
      theirs.push_back(r.cpu / static_cast<double>(r.ok));
    }
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    // For five runs this is the third smallest; for an even number it is the upper of the middle
    // two. `runs` is at least 1, so `v` is not empty.
    return v[v.size() / 2];
  };
  fmt::print("ratio_open_info_64_cpu_us_per_exchange {:.2f}\n", median(ours) * 1e6);
  fmt::print("ratio_raw_pingpong_cpu_us_per_exchange {:.2f}\n", median(theirs) * 1e6);
  // The medians are taken first and then divided, so the two values may come from different runs.
  fmt::print("ratio {:.2f}\n", median(ours) / median(theirs));
  return 0;
}
