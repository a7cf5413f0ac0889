/*
 * Builds A2S request packets and takes reply packets apart. parse_packet_header sorts a datagram
 * into a single packet or one part of a split reply; SplitReply gathers such parts until the set
 * is complete and hands back the joined payload. Both routes yield a payload that starts at the
 * type byte, which a ReplyCursor can then read field by field. Header payloads are views into the
 * datagram, so its bytes must outlive them.
 */
#include "vornick/wire.hpp"

#include <cstring>

#include <fmt/format.h>

namespace vornick {
namespace {

constexpr std::int32_t kSinglePrefix = -1;
constexpr std::int32_t kSplitPrefix = -2;
constexpr std::size_t kSplitHeaderSize = 12;
constexpr std::string_view kInfoQuery = "Source Engine Query";

// Writes the low byte first whatever the host's byte order. The shifts work on the unsigned form,
// so -1 comes out as four 0xFF bytes.
void append_i32(std::string& out, std::int32_t value) {
  auto bits = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
}

}  // namespace

// The caller must have checked that four bytes follow `at`; substr throws if `at` lies past the
// end.
std::int32_t read_i32_at(std::string_view bytes, std::size_t at) {
  return static_cast<std::int32_t>(read_le<std::uint32_t>(bytes.substr(at)));
}

std::uint8_t reply_type_byte(QueryKind kind) {
  switch (kind) {
    case QueryKind::Info: return 0x49;
    case QueryKind::Player: return 0x44;
    case QueryKind::Rules: return 0x45;
  }
  return 0;
}

std::string build_request(QueryKind kind, std::optional<std::int32_t> challenge) {
  std::string out(4, '\xFF');
  switch (kind) {
    case QueryKind::Info:
      out.push_back('\x54');
      out.append(kInfoQuery);
      out.push_back('\0');
      // An info request simply omits a challenge it doesn't have, whereas the other two kinds
      // always carry the field and send -1 in its place.
      if (challenge) append_i32(out, *challenge);
      break;
    case QueryKind::Player:
    case QueryKind::Rules:
      out.push_back(kind == QueryKind::Player ? '\x55' : '\x56');
      append_i32(out, challenge.value_or(-1));
      break;
  }
  return out;
}

std::expected<PacketHeader, QueryError> parse_packet_header(std::string_view datagram) {
  // Four prefix bytes plus at least one byte of content.
  if (datagram.size() < 5) return std::unexpected(QueryError::truncated());
  const std::int32_t prefix = read_i32_at(datagram, 0);
  if (prefix == kSinglePrefix) return SinglePacket{datagram.substr(4)};
  if (prefix != kSplitPrefix) return std::unexpected(QueryError::malformed("unknown packet prefix"));
  if (datagram.size() < kSplitHeaderSize) return std::unexpected(QueryError::truncated());
  SplitPacket part;
  part.id = read_i32_at(datagram, 4);
  part.total = static_cast<std::uint8_t>(datagram[8]);
  part.number = static_cast<std::uint8_t>(datagram[9]);
  // Bytes 10 and 11 belong to the header but are not read.
  part.payload = datagram.substr(kSplitHeaderSize);
  // A set top bit in the id marks compression. The error kind matters: run_exchange gives up on
  // Unsupported but skips packets that fail in other ways.
  if (part.id < 0) return std::unexpected(QueryError::unsupported("bzip2-compressed split reply"));
  // This also refuses a total of zero, and it keeps the part number a valid index for add_part.
  if (part.number >= part.total) {
    return std::unexpected(QueryError::malformed(fmt::format("split part {} of {}", part.number, part.total)));
  }
  return part;
}

void SplitReply::clear() {
  in_progress = false;
  id = 0;
  parts.clear();
  bytes = 0;
}

// Returns an empty optional while parts are missing and the joined payload once the last one
// arrives, in any order. Each error path drops what was collected, so the next part starts afresh.
std::expected<std::optional<std::string>, QueryError> SplitReply::add_part(const SplitPacket& part) {
  if (part.total > kMaxParts) {
    clear();
    return std::unexpected(QueryError::malformed(fmt::format("split reply with {} parts", part.total)));
  }
  if (!in_progress || part.id != id) {
    // A part of a new reply quietly replaces an unfinished older one.
    clear();
    in_progress = true;
    id = part.id;
    parts.resize(part.total);
  }
  // Parts of one reply must agree on the total, because `parts` was sized from the first and is
  // indexed by number below.
  if (parts.size() != part.total) {
    clear();
    return std::unexpected(QueryError::malformed("split part count changed"));
  }
  auto& slot = parts[part.number];
  // A repeated part replaces the earlier copy; its old size is taken off first so that `bytes`
  // doesn't count it twice.
  if (slot) {
    bytes -= slot->size();
    slot.reset();
  }
  bytes += part.payload.size();
  if (bytes > kMaxBytes) {
    clear();
    return std::unexpected(QueryError::malformed("split reply too large"));
  }
  slot.emplace(part.payload);
  for (const auto& p : parts) {
    if (!p) return std::optional<std::string>{};
  }
  std::string joined;
  joined.reserve(bytes);
  for (const auto& p : parts) joined += *p;
  clear();
  // The joined data carries a single-packet prefix of its own, which is checked and then removed.
  if (joined.size() < 5 || read_i32_at(joined, 0) != kSinglePrefix) {
    return std::unexpected(QueryError::malformed("reassembled reply lacks header"));
  }
  joined.erase(0, 4);
  return std::optional<std::string>{std::move(joined)};
}

// On failure the index stays where it was.
template <typename T>
std::expected<T, QueryError> ReplyCursor::read() {
  if (remaining() < sizeof(T)) return std::unexpected(QueryError::truncated());
  const T value = read_le<T>(data_.substr(index_));
  index_ += sizeof(T);
  return value;
}

std::expected<std::uint8_t, QueryError> ReplyCursor::read_u8() { return read<std::uint8_t>(); }
std::expected<std::uint16_t, QueryError> ReplyCursor::read_u16() { return read<std::uint16_t>(); }
std::expected<std::uint32_t, QueryError> ReplyCursor::read_u32() { return read<std::uint32_t>(); }
std::expected<std::uint64_t, QueryError> ReplyCursor::read_u64() { return read<std::uint64_t>(); }

std::expected<std::string, QueryError> ReplyCursor::read_cstring() {
  const auto end = data_.find('\0', index_);
  if (end == std::string_view::npos) return std::unexpected(QueryError::truncated());
  // The index advances by the raw length, since decoding can change the length of the text.
  std::string text = decode_text(data_.substr(index_, end - index_));
  index_ = end + 1;
  return text;
}

std::expected<std::string, QueryError> ReplyCursor::read_short_string() {
  if (remaining() < 1) return std::unexpected(QueryError::truncated());
  const std::size_t length = static_cast<std::uint8_t>(data_[index_]);
  // The first check guarantees the length byte is there, so this subtraction can't wrap.
  if (remaining() - 1 < length) return std::unexpected(QueryError::truncated());
  std::string text = decode_text(data_.substr(index_ + 1, length));
  index_ += 1 + length;
  return text;
}

}  // namespace vornick
