#include <gtest/gtest.h>

#include "bytes.hpp"
#include "vornick/reader.hpp"

namespace vornick {
namespace {

using test::hex;
using test::u32;

std::string chunk_name(std::uint8_t index, std::uint8_t count) {
  return std::string{static_cast<char>(index), static_cast<char>(count)};
}

std::string short_text(std::string_view text) { return std::string(1, static_cast<char>(text.size())) + std::string(text); }

// A blob with one mod whose id is written in `id_length` bytes.
std::string one_mod_blob(std::uint8_t id_length_byte, std::string_view id_bytes) {
  return hex("02 00 00 00") + hex("01") + u32(0xCAFEBABE) + std::string(1, static_cast<char>(id_length_byte)) +
         std::string(id_bytes) + short_text("CF") + hex("00");
}

TEST(UnescapeModBlob, Pairs) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"01 01 01 02 01 03 01 04 41 01", "01 00 FF 01 04 41 01"},
      {"01 01 02", "01 02"},  // the pair is taken first; the 02 that follows is itself
      {"01 01 01", "01 01"},
      {"01", "01"},
      {"41 42", "41 42"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(unescape_mod_blob(hex(c.in)), hex(c.out)) << c.in;
}

TEST(ParseModList, WholeBlobs) {
  {
    const auto list = parse_mod_list(hex("02 00 00 00 00 00"));
    EXPECT_EQ(list.version, 2);
    EXPECT_FALSE(list.unknown_version);
    EXPECT_TRUE(list.complete);
    EXPECT_FALSE(list.description);
  }
  {
    const auto list = parse_mod_list(hex("02 00 00 00 00 00 00"));
    EXPECT_TRUE(list.complete);
    EXPECT_EQ(list.description, "");
  }
  {
    // version 3 reads the same way; DLC mask 05 00 has two bits, two hashes
    const std::string blob = hex("03 00 05 00") + u32(11) + u32(22) + hex("02") + u32(1) + hex("04") + u32(1559212036) +
                             short_text("CF") + u32(2) + hex("03") + hex("39 30 00") + short_text("Trader") + hex("01") +
                             short_text("sig") + short_text(" Welcome! ");
    const auto list = parse_mod_list(blob);
    EXPECT_TRUE(list.unknown_version);
    EXPECT_EQ(list.dlc_mask, 5);
    EXPECT_EQ(list.dlc_hashes, (std::vector<std::uint32_t>{11, 22}));
    ASSERT_EQ(list.mods.size(), 2u);
    EXPECT_EQ(list.mods[0], (ModListEntry{1, 1559212036, "CF"}));
    EXPECT_EQ(list.mods[1], (ModListEntry{2, 12345, "Trader"}));
    EXPECT_EQ(list.signatures, std::vector<std::string>{"sig"});
    EXPECT_EQ(list.description, " Welcome! ");
    EXPECT_TRUE(list.complete);
  }
}

TEST(ParseModList, DescriptionIsReturnedAsSent) {
  // Whether white space alone counts as a description is the caller's
  // choice; the reader keeps it, so nothing is lost.
  const auto list = parse_mod_list(hex("02 00 00 00 00 00") + short_text(" \n\t "));
  EXPECT_EQ(list.description, " \n\t ");
  EXPECT_TRUE(list.complete);
  const auto cut = parse_mod_list(hex("02 00 00 00 00 00 05 41"));  // states 5 bytes, has 1
  EXPECT_FALSE(cut.description);
  EXPECT_FALSE(cut.complete);
}

TEST(ParseModList, IdLengths) {
  struct Case {
    std::uint8_t length_byte;
    std::string id_bytes;
    std::optional<std::uint64_t> id;  // nullopt: reading stops before the mod
  };
  const Case cases[] = {
      {0x03, hex("39 30 00"), 12345},
      {0x05, hex("01 02 03 04 05"), 0x0504030201ULL},
      {0x14, hex("04 A9 EF 5C"), 1559210244},  // high nibble ignored
      {0x08, hex("FF FF FF FF FF FF FF FF"), 0xFFFFFFFFFFFFFFFFULL},
      {0x00, "", 0},
      {0x09, hex("01 02 03 04 05 06 07 08 09"), std::nullopt},
  };
  for (const auto& c : cases) {
    const auto list = parse_mod_list(one_mod_blob(c.length_byte, c.id_bytes));
    if (c.id) {
      ASSERT_EQ(list.mods.size(), 1u) << int(c.length_byte);
      EXPECT_EQ(list.mods[0].id, *c.id);
      EXPECT_TRUE(list.complete);
    } else {
      EXPECT_TRUE(list.mods.empty());
      EXPECT_FALSE(list.complete);
    }
  }
}

TEST(ParseModList, CutBlobsKeepWhatWasRead) {
  const std::string blob = hex("02 07 01 00") + u32(9) + hex("02") + u32(1) + hex("02 01 00") + short_text("A") + u32(2) +
                           hex("02 02 00") + short_text("B") + hex("00") + short_text("desc");
  const auto whole = parse_mod_list(blob);
  ASSERT_TRUE(whole.complete);
  EXPECT_EQ(whole.overflow, 7);
  for (std::size_t cut = 0; cut < blob.size(); ++cut) {
    const auto list = parse_mod_list(std::string_view(blob).substr(0, cut));
    // a cut just before the description leaves a complete list without one
    const bool before_description = cut == blob.size() - 5;
    EXPECT_EQ(list.complete, before_description) << cut;
    EXPECT_LE(list.mods.size(), 2u);
    if (cut > 0) {
      EXPECT_EQ(list.version, 2);
    }
  }
  EXPECT_EQ(parse_mod_list(std::string_view(blob).substr(0, 20)).mods.size(), 1u);
}

TEST(DecodeModChunks, VotesAndGaps) {
  const std::string blob = hex("02 00 00 00 00 00");
  const std::string a = blob.substr(0, 3), b = blob.substr(3);
  {
    // count 2 has two votes, count 3 one
    RulesList rules{{chunk_name(1, 2), a}, {chunk_name(2, 2), b}, {chunk_name(1, 3), "zz"}, {"dayzmod", "x"}};
    const auto list = decode_mod_chunks(rules);
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->complete);
  }
  {
    // a tie goes to the larger count, whose chunk 2 is missing
    RulesList rules{{chunk_name(1, 2), blob}, {chunk_name(1, 3), blob}};
    const auto list = decode_mod_chunks(rules);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->version, 2);
    EXPECT_FALSE(list->complete);
  }
  {
    // chunks after a gap are not used
    RulesList rules{{chunk_name(1, 3), a}, {chunk_name(3, 3), b}};
    const auto list = decode_mod_chunks(rules);
    ASSERT_TRUE(list);
    EXPECT_FALSE(list->complete);
    EXPECT_EQ(list->dlc_mask, 0);
  }
  {
    // two rules with the same index: the later one wins
    RulesList rules{{chunk_name(1, 1), hex("07")}, {chunk_name(1, 1), blob}};
    const auto list = decode_mod_chunks(rules);
    ASSERT_TRUE(list && list->complete);
  }
  {
    // not chunk rules: index 0, index above count, names of 1 or 3 bytes
    RulesList rules{{hex("00 01"), blob}, {hex("02 01"), blob}, {hex("01"), blob}, {hex("01 01 01"), blob}};
    EXPECT_FALSE(decode_mod_chunks(rules));
    EXPECT_FALSE(decode_mod_chunks({}));
  }
}

TEST(DecodeModChunks, UnescapesAfterJoiningSoAPairMaySpanTwoChunks) {
  // version 2, overflow 0, mask 0, one mod (hash 0, id length 0, name AB), no
  // signatures; every 00 escaped as 01 02 and the 01 count as 01 01.
  const std::string escaped = hex("02 01 02 01 02 01 02 01 01 01 02 01 02 01 02 01 02 01 02 02 41 42 01 02");
  ASSERT_EQ(escaped[9], '\x01');  // the cut falls inside an escape pair
  RulesList rules{{chunk_name(2, 2), escaped.substr(10)}, {chunk_name(1, 2), escaped.substr(0, 10)}};
  const auto list = decode_mod_chunks(rules);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->mods.size(), 1u);
  EXPECT_EQ(list->mods[0], (ModListEntry{0, 0, "AB"}));
  EXPECT_TRUE(list->complete);
}

}  // namespace
}  // namespace vornick
