/*
 * Recovers the mod list that a server spreads over several rules. decode_mod_chunks picks the
 * chunk rules and joins their values in index order, unescape_mod_blob restores the bytes that
 * were escaped, and parse_mod_list reads the binary fields in sequence. Damaged input does not
 * raise an error: the caller gets whatever was read before the damage, and complete tells whether
 * the end was reached.
 */
#include <bit>
#include <map>

#include "vornick/reader.hpp"
#include "vornick/wire.hpp"

namespace vornick {
namespace {

constexpr std::uint8_t kKnownBlobVersion = 2;
constexpr std::uint8_t kEscape = 0x01;
constexpr std::size_t kMaxIdBytes = 8;

}  // namespace

// Returns nullopt only when no rule has a chunk name; a set with missing chunks still gives a
// partial list.
std::optional<ModList> decode_mod_chunks(const RulesList& rules) {
  // A chunk rule is named by two bytes: its index (from 1) and the count.
  auto chunk_of = [](const RulePair& rule) -> std::optional<std::pair<std::uint8_t, std::uint8_t>> {
    if (rule.first.size() != 2) return std::nullopt;
    const auto index = static_cast<std::uint8_t>(rule.first[0]);
    const auto count = static_cast<std::uint8_t>(rule.first[1]);
    if (index < 1 || index > count) return std::nullopt;
    return std::pair{index, count};
  };

  // Chunks of different counts can sit side by side in one reply; the count
  // most of them agree on wins, ties going to the larger.
  std::map<std::uint8_t, std::size_t> votes;
  for (const auto& rule : rules) {
    if (auto chunk = chunk_of(rule)) ++votes[chunk->second];
  }
  if (votes.empty()) return std::nullopt;
  std::uint8_t count = 0;
  std::size_t best = 0;
  for (const auto& [c, n] : votes) {
    // The map runs from small to large counts, so >= lets the larger one win a tie: two votes each
    // for 2 and 3 choose 3.
    if (n >= best) best = n, count = c;
  }

  // One slot more than count, so that the index from 1 can be used directly; slot 0 stays unused.
  // A repeated index keeps its last value.
  std::vector<std::string_view> chunks(count + 1);
  std::vector<bool> present(count + 1, false);
  for (const auto& rule : rules) {
    auto chunk = chunk_of(rule);
    if (!chunk || chunk->second != count) continue;
    chunks[chunk->first] = rule.second;
    present[chunk->first] = true;
  }
  std::string joined;
  bool gap = false;
  for (std::size_t index = 1; index <= count; ++index) {
    if (!present[index]) {
      gap = true;
      // Bytes after a gap would be read at the wrong position, so only the chunks before it are
      // used.
      break;
    }
    joined += chunks[index];
  }
  // Unescaping has to follow joining, since an escape pair may be split between two chunks. A list
  // cut by a gap may still happen to parse to its end, hence the override below.
  ModList list = parse_mod_list(unescape_mod_blob(joined));
  if (gap) list.complete = false;
  return list;
}

// Reads left to right and consumes whole pairs, so 01 01 02 becomes 01 02 and the 02 is not taken
// for a second escape. An escape byte at the very end, or before an unknown byte, is kept as it
// is.
std::string unescape_mod_blob(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(bytes[i]);
    if (b != kEscape || i + 1 == bytes.size()) {
      out.push_back(bytes[i]);
      continue;
    }
    const auto next = static_cast<std::uint8_t>(bytes[i + 1]);
    switch (next) {
      case 0x01: out.push_back('\x01'); break;
      case 0x02: out.push_back('\x00'); break;
      case 0x03: out.push_back('\xFF'); break;
      default:
        out.push_back(bytes[i]);
        out.push_back(bytes[i + 1]);
        break;
    }
    ++i;
  }
  return out;
}

// Each early return hands back the fields read so far without setting complete. An unknown version
// is only flagged, and parsing goes on with the same layout.
ModList parse_mod_list(std::string_view blob) {
  ModList list;
  if (blob.empty()) return list;
  list.version = static_cast<std::uint8_t>(blob[0]);
  list.unknown_version = list.version != kKnownBlobVersion;
  if (blob.size() < 2) return list;
  list.overflow = static_cast<std::uint8_t>(blob[1]);
  ReplyCursor cur(blob, 2);
  auto mask = cur.read_u16();
  if (!mask) return list;
  list.dlc_mask = *mask;

  // One hash follows for each bit set in the mask: a mask of 0x0005 means two hashes.
  for (int i = 0; i < std::popcount(list.dlc_mask); ++i) {
    auto hash = cur.read_u32();
    if (!hash) return list;
    list.dlc_hashes.push_back(*hash);
  }

  auto mod_count = cur.read_u8();
  if (!mod_count) return list;
  for (unsigned m = 0; m < *mod_count; ++m) {
    ModListEntry entry;
    auto hash = cur.read_u32();
    if (!hash) return list;
    entry.hash = *hash;
    auto id_length = cur.read_u8();
    if (!id_length) return list;
    // Only the low nibble is a length; the high one means nothing to us.
    const std::size_t id_bytes = *id_length & 0x0F;
    if (id_bytes > kMaxIdBytes) return list;
    for (std::size_t k = 0; k < id_bytes; ++k) {
      auto b = cur.read_u8();
      if (!b) return list;
      // The id is little-endian with a variable length: bytes 34 12 give 0x1234. The limit of 8
      // bytes keeps the shift at 56 or less.
      entry.id |= static_cast<std::uint64_t>(*b) << (8 * k);
    }
    auto name = cur.read_short_string();
    if (!name) return list;
    entry.name = std::move(*name);
    // Added only once all its fields are read, so a cut entry never shows up half filled.
    list.mods.push_back(std::move(entry));
  }

  auto signature_count = cur.read_u8();
  if (!signature_count) return list;
  for (unsigned s = 0; s < *signature_count; ++s) {
    auto signature = cur.read_short_string();
    if (!signature) return list;
    list.signatures.push_back(std::move(*signature));
  }

  // The description is optional: a blob that ends right after the signatures is complete, but one
  // that is cut inside the description is not.
  if (cur.remaining() == 0) {
    list.complete = true;
    return list;
  }
  auto description = cur.read_short_string();
  if (!description) return list;
  list.description = std::move(*description);
  list.complete = true;
  return list;
}

}  // namespace vornick
