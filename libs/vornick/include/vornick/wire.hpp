#pragma once
// The byte layer of the A2S protocol: request datagrams, the header of every
// reply datagram, reassembly of split replies and the cursor that the reply
// decoders read with. Pure functions; nothing here does I/O.
//
// Byte strings are std::string (any byte allowed) and views of them
// std::string_view. Multi-byte integers on the wire are little-endian.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vornick/error.hpp"

namespace vornick {

enum class QueryKind { Info, Player, Rules };

// The first payload byte of the reply that answers `kind`.
std::uint8_t reply_type_byte(QueryKind kind);
constexpr std::uint8_t kChallengeType = 0x41;  // 'A'

std::string build_request(QueryKind kind, std::optional<std::int32_t> challenge);

// Views into the datagram passed to parse_packet_header; nothing is copied.
struct SinglePacket {
  std::string_view payload;  // from offset 4, at least one byte
};
struct SplitPacket {
  std::int32_t id = 0;
  std::uint8_t total = 0;
  std::uint8_t number = 0;  // always below total
  std::string_view payload;  // from offset 12, possibly empty
};
using PacketHeader = std::variant<SinglePacket, SplitPacket>;

std::expected<PacketHeader, QueryError> parse_packet_header(std::string_view datagram);

// Reassembly state of one exchange; parts may arrive in any order.
struct SplitReply {
  // Limits a misbehaving server cannot push past.
  static constexpr std::size_t kMaxParts = 32;
  static constexpr std::size_t kMaxBytes = 262'144;

  bool in_progress = false;
  std::int32_t id = 0;
  std::vector<std::optional<std::string>> parts;
  std::size_t bytes = 0;

  // nullopt while parts are missing; the joined payload (starting with its
  // reply type byte) once complete.
  std::expected<std::optional<std::string>, QueryError> add_part(const SplitPacket& part);
  void clear();
};

// The unsigned little-endian number in the first sizeof(T) bytes of `bytes`,
// which must hold that many.
template <typename T>
T read_le(std::string_view bytes) {
  T value = 0;
  for (std::size_t i = sizeof(T); i-- > 0;) value = static_cast<T>((value << 8) | static_cast<std::uint8_t>(bytes[i]));
  return value;
}

// The signed 32-bit little-endian number at `at` (4 bytes must follow).
std::int32_t read_i32_at(std::string_view bytes, std::size_t at);

// Lossy UTF-8: every invalid sequence becomes U+FFFD (maximal subparts), so
// decoding text from a server never fails.
std::string decode_text(std::string_view bytes);

// Removes Unicode White_Space characters from both ends of UTF-8 text.
std::string_view trim_white_space(std::string_view text);

class ReplyCursor {
 public:
  explicit ReplyCursor(std::string_view payload, std::size_t index = 0) : data_(payload), index_(index) {}

  std::expected<std::uint8_t, QueryError> read_u8();
  std::expected<std::uint16_t, QueryError> read_u16();
  std::expected<std::uint32_t, QueryError> read_u32();
  std::expected<std::uint64_t, QueryError> read_u64();
  std::expected<std::string, QueryError> read_cstring();
  std::expected<std::string, QueryError> read_short_string();

  std::size_t index() const { return index_; }
  std::size_t remaining() const { return data_.size() - index_; }

 private:
  template <typename T>
  std::expected<T, QueryError> read();

  std::string_view data_;
  std::size_t index_;
};

}  // namespace vornick
