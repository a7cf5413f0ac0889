// Fuzz target: the addresses that come from outside, as a join link (a link
// given at start or handed over by a second start) and as typed in Direct
// connect. What a reader accepts it gives back in standard form, which reads
// back unchanged; a server address is also a typed address with the same
// port, and a key the counters accept.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "counts/counts.hpp"
#include "live/typed_address.hpp"
#include "shell/deep_links.hpp"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  if (auto address = tarnwick::parse_server_address(text)) {
    check(tarnwick::parse_server_address(*address) == address);
    check(tarnwick::is_server_key(*address));
    const auto typed = tarnwick::live::parse_typed_address(text);
    check(typed.has_value());
    check(typed->port && std::to_string(*typed->port) == address->substr(address->rfind(':') + 1));
  }

  for (const std::string& link : {text, "tarnwick://join/" + text}) {
    auto address = tarnwick::parse_join_link(link);
    if (!address) continue;
    check(tarnwick::parse_server_address(*address) == address);
    check(tarnwick::parse_join_link("tarnwick://join/" + *address) == address);
  }

  const auto links = tarnwick::start_links({"tarnwick", text});
  check(links.size() <= 1);
  for (const auto& link : links) {
    check(link.starts_with("tarnwick:"));
    check(link.find_first_of("\t\n\r") == std::string::npos);
    check(static_cast<unsigned char>(link.back()) > 0x20);
  }

  if (auto typed = tarnwick::live::parse_typed_address(text)) {
    check(!typed->host.empty());
    const auto ports = tarnwick::live::query_port_candidates(typed->port);
    check(!ports.empty());
    if (typed->port) check(ports.front() == *typed->port && *typed->port != 0);
    auto sorted = ports;
    std::ranges::sort(sorted);
    check(std::ranges::adjacent_find(sorted) == sorted.end());
  }
  return 0;
}
