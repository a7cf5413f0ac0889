// Split reassembly: the input is a run of datagrams, each preceded by a
// one-byte length, fed through the header parser and one SplitReply.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vornick/wire.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  vornick::SplitReply split;
  while (!input.empty()) {
    const std::size_t length = static_cast<std::uint8_t>(input[0]);
    input.remove_prefix(1);
    const auto datagram = input.substr(0, length);
    input.remove_prefix(datagram.size());
    auto header = vornick::parse_packet_header(datagram);
    if (!header) continue;
    auto* part = std::get_if<vornick::SplitPacket>(&*header);
    if (!part) continue;
    if (part->number >= part->total) std::abort();
    auto added = split.add_part(*part);
    if (!added || *added) {
      // after an error or a completed reply the state starts over
      if (split.in_progress || split.bytes != 0 || !split.parts.empty()) std::abort();
    }
    if (added && *added && (*added)->empty()) std::abort();
    std::size_t held = 0;
    for (const auto& p : split.parts) held += p ? p->size() : 0;
    if (held != split.bytes || split.bytes > vornick::SplitReply::kMaxBytes) std::abort();
  }
  return 0;
}
