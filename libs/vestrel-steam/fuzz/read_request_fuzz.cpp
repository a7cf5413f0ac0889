// Fuzz target: the helper's standard input as it arrives, cut into request
// lines and read as requests. The lines do not depend on how the bytes were
// split into reads; every line is trimmed, non-empty and within the limit; a
// request that reads back is written again and reads back the same.
//
// Input: one byte choosing the line limit and where the bytes are split,
// then the bytes themselves.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "vestrel_steam/protocol.hpp"

namespace {

using vestrel_steam::RequestLineSplitter;

void check(bool ok) {
  if (!ok) std::abort();
}

std::vector<RequestLineSplitter::Piece> split(std::string_view bytes, std::size_t limit, std::size_t cut) {
  RequestLineSplitter splitter(limit);
  std::vector<RequestLineSplitter::Piece> pieces;
  cut = std::min(cut, bytes.size());
  splitter.feed(bytes.substr(0, cut), pieces);
  splitter.feed(bytes.substr(cut), pieces);
  splitter.finish(pieces);
  return pieces;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned control = data[0];
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  // Small limits reach the too-long path with short inputs; 0 keeps the real one.
  const std::size_t limit = (control & 0x0F) == 0 ? vestrel_steam::kMaxRequestBytes : (control & 0x0F) * 4;
  const std::size_t cut = bytes.size() * (control >> 4) / 15;

  const auto pieces = split(bytes, limit, cut);
  const auto whole = split(bytes, limit, bytes.size());
  check(pieces.size() == whole.size());
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const auto& piece = pieces[i];
    check(piece.kind == whole[i].kind && piece.text == whole[i].text);
    // Nothing follows the end of valid input.
    if (piece.kind == RequestLineSplitter::Kind::Invalid) check(i + 1 == pieces.size());
    if (piece.kind != RequestLineSplitter::Kind::Line) continue;
    check(!piece.text.empty() && piece.text.size() <= limit);
    check(vestrel_steam::trim_white_space(piece.text) == piece.text);

    auto request = vestrel_steam::read_request(piece.text);
    if (!request) continue;
    const auto again = vestrel_steam::read_request(vestrel_steam::encode_request(*request));
    check(again && *again == *request);
    if (vestrel_steam::validate_ids(*request)) {
      check(request->ids.size() <= vestrel_steam::kMaxIds);
      for (auto id : request->ids) check(id != 0);
      (void)vestrel_steam::dry_run_plan(*request);
    }
  }
  return 0;
}
