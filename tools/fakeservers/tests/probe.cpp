// Asks every server listed in a ready file of tarnwick-fake-servers for its
// info and rules through a query pool and prints one line per server:
//   NAME info NAME-FROM-REPLY players=N mods=M   or   NAME error TEXT
// Used by the program's own test; loopback or a private namespace only.
#include <chrono>
#include <iostream>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <nlohmann/json.hpp>

#include "platform/fs.hpp"
#include "vornick/pool.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: fakeservers_probe READY.json\n";
    return 2;
  }
  const auto text = platform::read_file(argv[1]);
  if (!text) return 1;
  const auto ready = nlohmann::json::parse(*text);
  asio::io_context io;
  auto pool = vornick::QueryPool::create(io.get_executor(), 1, {std::chrono::milliseconds(500), 1});
  if (!pool) {
    std::cerr << pool.error().message() << "\n";
    return 1;
  }
  // The pool's receive task keeps io.run() going; dropping the pool after the
  // last answer lets it return.
  std::size_t remaining = ready.at("servers").size();
  auto finished = [&] {
    if (--remaining == 0) pool = std::unexpected(vornick::QueryError::config("done"));
  };
  for (const auto& s : ready.at("servers")) {
    const auto name = s.at("name").get<std::string>();
    const vornick::Endpoint ep(asio::ip::make_address_v4(s.at("address").get<std::string>()), s.at("port").get<std::uint16_t>());
    asio::co_spawn(io, [&pool, &finished, ep, name]() -> asio::awaitable<void> {
      const vornick::QueryPool p = *pool;
      auto info = co_await p.info(ep);
      if (!info) {
        std::cout << name << " error " << info.error().message() << "\n";
        finished();
        co_return;
      }
      auto rules = co_await p.query(ep, vornick::QueryKind::Rules);
      std::size_t mods = 0;
      if (rules) {
        if (auto pairs = vornick::parse_rules(rules->payload)) {
          if (auto list = vornick::decode_mod_chunks(*pairs)) mods = list->mods.size();
        }
      }
      std::cout << name << " info " << info->info.name << " players=" << int(info->info.players) << " mods=" << mods << "\n";
      finished();
    }, asio::detached);
  }
  io.run();
  return 0;
}
