/*
 * Checks the query protocol at byte level: building requests, parsing packet headers, joining
 * split replies, reading fields with a cursor, cleaning text to valid UTF-8 and rendering errors.
 * A header yields either a single payload or a split part. SplitReply gathers such parts until
 * none is missing and then hands back the joined reply without its prefix. A fault or a finished
 * reply empties its state, so the same object can start on another reply.
 */
#include <gtest/gtest.h>

#include "bytes.hpp"
#include "vornick/wire.hpp"

namespace vornick {
namespace {

using test::hex;

TEST(BuildRequest, MatchesTheWireLayout) {
  struct Case {
    QueryKind kind;
    std::optional<std::int32_t> challenge;
    std::string bytes;
  };
  // The closing zero belongs to the request and is added separately, because appending a literal
  // stops at its terminator.
  const std::string info = hex("FF FF FF FF 54") + "Source Engine Query" + std::string(1, '\0');
  // Integers go out low byte first, so 0x12345678 becomes 78 56 34 12. Without a challenge an info
  // request ends after its text, while rules and player requests still carry four bytes and send
  // FF FF FF FF.
  const Case cases[] = {
      {QueryKind::Info, std::nullopt, info},
      {QueryKind::Info, 1, info + hex("01 00 00 00")},
      {QueryKind::Info, -2, info + hex("FE FF FF FF")},
      {QueryKind::Rules, std::nullopt, hex("FF FF FF FF 56 FF FF FF FF")},
      {QueryKind::Rules, 0x12345678, hex("FF FF FF FF 56 78 56 34 12")},
      {QueryKind::Player, std::nullopt, hex("FF FF FF FF 55 FF FF FF FF")},
  };
  for (const auto& c : cases) EXPECT_EQ(build_request(c.kind, c.challenge), c.bytes);
  // 4 prefix bytes, 1 kind byte, 19 characters of text and the closing zero make 25.
  EXPECT_EQ(build_request(QueryKind::Info, std::nullopt).size(), 25u);
}

TEST(ParsePacketHeader, SingleDatagrams) {
  auto one = parse_packet_header(hex("FF FF FF FF 49"));
  ASSERT_TRUE(one);
  EXPECT_EQ(std::get<SinglePacket>(*one).payload, hex("49"));
  // A prefix with nothing after it counts as cut short, not as an empty payload.
  EXPECT_EQ(parse_packet_header(hex("FF FF FF FF")).error(), QueryError::truncated());
  EXPECT_EQ(parse_packet_header("").error(), QueryError::truncated());
}

TEST(ParsePacketHeader, SplitHeadersAndTheirFaults) {
  struct Case {
    const char* bytes;
    std::optional<QueryError> error;
  };
  // A split header is 4 bytes of prefix, 4 of id, 1 of total, 1 of part number and 2 of size, 12
  // in all. Parts count from 0, so the number must be below the total, which refuses 4 of 4 and
  // also 0 of 0. In 07 00 00 80 the last byte is the highest one and its top bit makes the id
  // negative.
  const Case cases[] = {
      {"FE FF FF FF 07 00 00 00 02 01 00 00", std::nullopt},  // exactly 12 bytes: empty share
      {"FE FF FF FF 07 00 00", QueryError::truncated()},      // id cut
      {"FE FF FF FF 07 00 00 00", QueryError::truncated()},   // no total
      {"FE FF FF FF 07 00 00 00 02", QueryError::truncated()},
      {"FE FF FF FF 07 00 00 00 02 01 00", QueryError::truncated()},  // size cut
      // a negative id marks a compressed reply, but only once the header is whole
      {"FE FF FF FF 07 00 00 80 02 01 00 00", QueryError::unsupported("bzip2-compressed split reply")},
      {"FE FF FF FF 07 00 00 80 02 01 00", QueryError::truncated()},
      {"FE FF FF FF 07 00 00 00 04 04 00 00", QueryError::malformed("split part 4 of 4")},
      {"FE FF FF FF 07 00 00 00 00 00 00 00", QueryError::malformed("split part 0 of 0")},
      {"FD FF FF FF 49", QueryError::malformed("unknown packet prefix")},
      {"00 00 00 00 49", QueryError::malformed("unknown packet prefix")},
  };
  for (const auto& c : cases) {
    auto parsed = parse_packet_header(hex(c.bytes));
    if (c.error) {
      ASSERT_FALSE(parsed) << c.bytes;
      EXPECT_EQ(parsed.error(), *c.error) << c.bytes;
    } else {
      ASSERT_TRUE(parsed) << c.bytes;
      const auto& split = std::get<SplitPacket>(*parsed);
      EXPECT_EQ(split.id, 7);
      EXPECT_EQ(split.total, 2);
      EXPECT_EQ(split.number, 1);
      EXPECT_TRUE(split.payload.empty());
    }
  }
}

// Builds a part directly, without a header to parse. The payload comes in as a view, and callers
// pass temporaries that are gone by the next statement, so add_part has to keep its own copy of
// the bytes.
SplitPacket part(std::int32_t id, std::uint8_t total, std::uint8_t number, std::string_view payload) {
  return SplitPacket{id, total, number, payload};
}

TEST(SplitReply, JoinsPartsInPartOrderWhateverTheArrivalOrder) {
  const std::string first = hex("FF FF FF FF 45 01");
  const std::string second = hex("00 61 00 62 00");
  SplitReply s;
  auto r = s.add_part(part(3, 2, 1, second));
  // The outer result tells whether the part was accepted; the inner optional stays empty while
  // parts are missing.
  ASSERT_TRUE(r);
  EXPECT_FALSE(*r);
  r = s.add_part(part(3, 2, 0, first));
  ASSERT_TRUE(r && *r);
  // The four prefix bytes at the front of part 0 are removed after joining.
  EXPECT_EQ(**r, hex("45 01 00 61 00 62 00"));
  EXPECT_FALSE(s.in_progress);
  EXPECT_TRUE(s.parts.empty());
}

TEST(SplitReply, DuplicatePartReplacesAndCountsOnce) {
  SplitReply s;
  ASSERT_TRUE(s.add_part(part(1, 2, 0, hex("FF FF FF FF 49 AA"))));
  ASSERT_TRUE(s.add_part(part(1, 2, 0, hex("FF FF FF FF 49 BB"))));
  // The second payload takes the place of the first, so the count is 6 and not 12.
  EXPECT_EQ(s.bytes, 6u);
  auto r = s.add_part(part(1, 2, 1, hex("CC")));
  ASSERT_TRUE(r && *r);
  EXPECT_EQ(**r, hex("49 BB CC"));
}

TEST(SplitReply, NewIdDiscardsTheUnfinishedReply) {
  SplitReply s;
  ASSERT_TRUE(s.add_part(part(7, 3, 0, hex("FF FF FF FF 49"))));
  ASSERT_TRUE(s.add_part(part(7, 3, 1, hex("AA"))));
  // The two parts of reply 7 held 5 + 1 = 6 bytes; part 1 of reply 8 drops them, which leaves 1.
  auto r = s.add_part(part(8, 2, 1, hex("02")));
  ASSERT_TRUE(r);
  EXPECT_FALSE(*r);
  EXPECT_EQ(s.id, 8);
  EXPECT_EQ(s.bytes, 1u);
  r = s.add_part(part(8, 2, 0, hex("FF FF FF FF 49 01")));
  ASSERT_TRUE(r && *r);
  EXPECT_EQ(**r, hex("49 01 02"));
}

TEST(SplitReply, FaultsEmptyTheState) {
  {
    SplitReply s;
    std::optional<std::string> done;
    // 32 parts are still accepted. Going from the last to the first makes part 0 the one that
    // completes the reply.
    for (int i = 31; i >= 0; --i) {
      auto r = s.add_part(part(1, 32, static_cast<std::uint8_t>(i), i == 0 ? hex("FF FF FF FF 45") : hex("AB")));
      ASSERT_TRUE(r);
      done = *r;
      EXPECT_EQ(done.has_value(), i == 0);
    }
    // 31 parts of one byte plus the single byte of part 0 that follows its prefix.
    EXPECT_EQ(done->size(), 32u);
  }
  {
    SplitReply s;
    ASSERT_TRUE(s.add_part(part(1, 2, 0, "x")));
    // The total is refused before the part is stored, and the part already held is given up as
    // well.
    auto r = s.add_part(part(1, 33, 0, "y"));
    EXPECT_EQ(r.error(), QueryError::malformed("split reply with 33 parts"));
    EXPECT_FALSE(s.in_progress);
  }
  {
    SplitReply s;
    ASSERT_TRUE(s.add_part(part(1, 3, 0, "x")));
    auto r = s.add_part(part(1, 4, 1, "y"));
    EXPECT_EQ(r.error(), QueryError::malformed("split part count changed"));
    EXPECT_FALSE(s.in_progress);
    // the next part of the same id starts afresh
    ASSERT_TRUE(s.add_part(part(1, 4, 1, "y")));
    // parts gets one slot for each announced part, so its size is 4 although one part has arrived.
    EXPECT_EQ(s.parts.size(), 4u);
  }
  {
    SplitReply s;
    const std::string big(SplitReply::kMaxBytes / 2, 'a');
    ASSERT_TRUE(s.add_part(part(1, 3, 0, big)));
    ASSERT_TRUE(s.add_part(part(1, 3, 1, big)));  // exactly at the limit
    // This part would complete the reply, but its one byte goes past the limit, so the size check
    // has to come before joining.
    auto r = s.add_part(part(1, 3, 2, "z"));
    EXPECT_EQ(r.error(), QueryError::malformed("split reply too large"));
    EXPECT_FALSE(s.in_progress);
    EXPECT_EQ(s.bytes, 0u);
  }
}

TEST(SplitReply, JoinedBytesMustCarryTheSinglePrefix) {
  // The three starts are a wrong prefix, a prefix cut short, and a whole prefix with no content
  // behind it.
  for (const char* first : {"FE FF FF FF 49", "FF FF FF", "FF FF FF FF"}) {
    SplitReply s;
    ASSERT_TRUE(s.add_part(part(1, 2, 0, hex(first))));
    // An empty part still counts as arrived; it completes the set and so triggers the prefix
    // check.
    auto r = s.add_part(part(1, 2, 1, ""));
    ASSERT_FALSE(r) << first;
    EXPECT_EQ(r.error(), QueryError::malformed("reassembled reply lacks header"));
  }
}

TEST(ReplyCursor, ReadsAndTruncation) {
  // The reads take 2 bytes, then 3 with the closing zero, then 3 with the length byte, which puts
  // the index at 8. The one byte left is too short for another u16.
  ReplyCursor c(hex("34 12 41 42 00 02 43 44 01"));
  EXPECT_EQ(*c.read_u16(), 0x1234);
  EXPECT_EQ(*c.read_cstring(), "AB");
  EXPECT_EQ(*c.read_short_string(), "CD");
  EXPECT_EQ(c.read_u16().error(), QueryError::truncated());
  EXPECT_EQ(c.index(), 8u);  // a failed read leaves the index alone

  // These fail in turn for a missing closing zero, a length of 3 with 2 bytes left, no length byte
  // at all, and 7 bytes where 8 are needed.
  EXPECT_EQ(ReplyCursor(hex("41 42")).read_cstring().error(), QueryError::truncated());
  EXPECT_EQ(ReplyCursor(hex("03 41 42")).read_short_string().error(), QueryError::truncated());
  EXPECT_EQ(ReplyCursor("").read_short_string().error(), QueryError::truncated());
  EXPECT_EQ(ReplyCursor(hex("01 02 03 04 05 06 07")).read_u64().error(), QueryError::truncated());

  ReplyCursor invalid(hex("41 FF 00 5A"));
  // FF cannot occur in UTF-8 and becomes the three-byte replacement character. The index counts
  // source bytes, so it is 3 even though the text has grown.
  EXPECT_EQ(*invalid.read_cstring(), "A\xEF\xBF\xBD");
  EXPECT_EQ(invalid.index(), 3u);
}

TEST(DecodeText, ReplacesEachMaximalInvalidSubpart) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string in, out;
  };
  // E2 82 is a sound beginning that lacks its last byte, so the two together give one replacement.
  // C0 can begin nothing valid, and neither can ED followed by A0, so there the bytes are replaced
  // one by one.
  const Case cases[] = {
      {"plain", "plain"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {hex("E2 82"), r},                    // one truncated sequence: one replacement
      {hex("E2 82 41"), r + "A"},
      {hex("C0 AF"), r + r},                // overlong lead bytes are never valid
      {hex("ED A0 80"), r + r + r},         // surrogates
      {hex("F4 90 80 80"), r + r + r + r},  // above U+10FFFF
      {hex("80 BF"), r + r},
      {hex("F0 9F 98"), r},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_text(c.in), c.out);
}

TEST(QueryErrorMessage, RendersEveryVariant) {
  // The workshop tests compare some of these texts too, so a change of wording breaks both places.
  EXPECT_EQ(QueryError::io("boom").message(), "I/O error: boom");
  EXPECT_EQ(QueryError::timed_out().message(), "timed out");
  EXPECT_EQ(QueryError::offline().message(), "server offline (port unreachable)");
  EXPECT_EQ(QueryError::truncated().message(), "reply was truncated");
  EXPECT_EQ(QueryError::malformed("split reply too large").message(), "malformed reply: split reply too large");
  EXPECT_EQ(QueryError::unsupported("x").message(), "unsupported: x");
  EXPECT_EQ(QueryError::http("y").message(), "HTTP error: y");
  EXPECT_EQ(QueryError::config("z").message(), "configuration error: z");
}

}  // namespace
}  // namespace vornick
