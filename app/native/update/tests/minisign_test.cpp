// Minisign keys and signatures: what the readers accept, and that only an
// untouched payload signed by the built-in key verifies.
#include "update/minisign.hpp"

#include <gtest/gtest.h>

#include "release_sign/release_sign.hpp"

namespace tarnwick::update {
namespace {

using release_sign::base64;

// The length is given because a plain literal would end the string at its inner zero: 13
// characters, the zero, 0xff, 12 more and the literal's own closing zero make 28.
const std::string kPayload = std::string("release bytes\0\xff with a zero", 28);
const std::string kComment = "timestamp:1765000000\tfile:release.tar";

// Takes the signature file as plain text and encodes it here, as the reader expects base64. Reader
// errors get a prefix while those of verify_signature pass unchanged, so a test that expects an
// exact verification error can't pass on a file that failed to parse.
std::expected<void, std::string> check(const release_sign::KeyPair& trusted, const std::string& signature_file,
                                       const std::string& payload = kPayload) {
  auto key = read_public_key(release_sign::public_key_setting(trusted));
  if (!key) return std::unexpected("key: " + key.error());
  auto sig = read_signature(base64(signature_file));
  if (!sig) return std::unexpected("signature: " + sig.error());
  return verify_signature(*key, *sig, payload);
}

TEST(Minisign, BothAlgorithmsVerifyAnUntouchedPayload) {
  const auto keys = release_sign::make_key_pair();
  for (bool prehash : {false, true}) {
    const auto file = release_sign::signature_file(keys, kPayload, kComment, prehash);
    EXPECT_TRUE(check(keys, file)) << prehash;
    // Read again because check returns no fields, only whether the payload verified.
    auto sig = read_signature(base64(file));
    ASSERT_TRUE(sig);
    EXPECT_EQ(sig->prehashed, prehash);
    EXPECT_EQ(sig->trusted_comment, kComment);
  }
}

TEST(Minisign, AnythingChangedFailsWithItsReason) {
  const auto keys = release_sign::make_key_pair();
  const auto other = release_sign::make_key_pair();
  const auto good = release_sign::signature_file(keys, kPayload, kComment, false);

  auto changed_payload = kPayload;
  // Turns the "e" at index 3 into "E", so the length stays the same and only the content differs.
  changed_payload[3] ^= 0x20;
  EXPECT_EQ(check(keys, good, changed_payload).error(), "the update's signature doesn't match its contents");

  const auto by_other = release_sign::signature_file(other, kPayload, kComment, false);
  // This file has both a foreign key id and a foreign signature; the error shows that the id is
  // compared first.
  EXPECT_TRUE(check(keys, by_other).error().starts_with("the update is signed with another key (")) ;

  // The other key's signature under our key id: the id matches, the signature doesn't.
  auto forged = release_sign::signature_file(other, kPayload, kComment, false);
  {
    auto sig = *read_signature(base64(forged));
    sig.key_id = read_public_key(release_sign::public_key_setting(keys))->key_id;
    EXPECT_EQ(verify_signature(*read_public_key(release_sign::public_key_setting(keys)), sig, kPayload).error(),
              "the update's signature doesn't match its contents");
  }

  auto tampered = good;
  // The new timestamp also has 10 digits and the payload is untouched, so its own signature still
  // matches. What fails is the second signature, which covers the trusted comment.
  tampered.replace(tampered.find("1765000000"), 10, "1999999999");
  EXPECT_EQ(check(keys, tampered).error(), "the update's trusted comment doesn't match its signature");

  // "Ed" relabelled "ED": the hash is checked instead of the bytes.
  auto sig = *read_signature(base64(good));
  sig.prehashed = true;
  EXPECT_FALSE(verify_signature(*read_public_key(release_sign::public_key_setting(keys)), sig, kPayload));
}

TEST(Minisign, ReadersRefuseMalformedFiles) {
  const auto keys = release_sign::make_key_pair();
  const auto setting = release_sign::public_key_setting(keys);
  ASSERT_EQ(setting.size(), 152u);
  EXPECT_TRUE(read_public_key(setting));

  const auto key_text = std::string("untrusted comment: k\n");
  // 42 bytes: the algorithm's two letters, an 8-byte key id and a 32-byte key. The short and long
  // cases below have 41 and 43.
  const std::string raw_key = std::string("Ed") + std::string(40, 'k');
  struct Case {
    std::string what, input;
  };
  const std::vector<Case> bad_keys = {
      {"empty", ""},
      {"not base64", "not base64!"},
      {"one line", base64(key_text)},
      {"no comment", base64("comment: k\n" + base64(raw_key) + "\n")},
      {"short key", base64(key_text + base64(raw_key.substr(0, 41)) + "\n")},
      {"long key", base64(key_text + base64(raw_key + "k") + "\n")},
      {"not Ed", base64(key_text + base64("ED" + raw_key.substr(2)) + "\n")},
      {"three lines", base64(key_text + base64(raw_key) + "\nmore\n")},
  };
  for (const auto& c : bad_keys) EXPECT_FALSE(read_public_key(c.input)) << c.what;
  // The same filler key is accepted here, so the refusals above come from the form and not from
  // its bytes.
  EXPECT_TRUE(read_public_key(base64(key_text + base64(raw_key) + "\r\n\n"))) << "CRLF and a blank line";

  const auto good = release_sign::signature_file(keys, kPayload, kComment, false);
  // Swaps one line of a good signature file and encodes the result. Lines count from 0: untrusted
  // comment, signature, trusted comment, global signature. The index isn't checked, so it must
  // name an existing line.
  auto with_line = [&](int index, const std::string& line) {
    std::vector<std::string> lines;
    std::string rest = good;
    for (auto nl = rest.find('\n'); nl != std::string::npos; nl = rest.find('\n')) {
      lines.push_back(rest.substr(0, nl));
      rest.erase(0, nl + 1);
    }
    lines[index] = line;
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return base64(out);
  };
  // 74 bytes: two letters, an 8-byte key id and a 64-byte signature. The filler needn't verify, as
  // these cases only go through the reader.
  const std::string sig_bytes = std::string("Ed") + std::string(72, 's');
  const std::vector<Case> bad_signatures = {
      {"not base64", "%%%"},
      {"missing untrusted comment", with_line(0, "comment: x")},
      {"missing trusted comment", with_line(2, "comment: x")},
      {"unknown algorithm", with_line(1, base64("Xy" + sig_bytes.substr(2)))},
      {"short signature", with_line(1, base64(sig_bytes.substr(0, 73)))},
      {"global not base64", with_line(3, "????")},
      {"short global", with_line(3, base64(std::string(63, 'g')))},
      {"truncated file", base64(good.substr(0, good.find("trusted comment")))},
  };
  for (const auto& c : bad_signatures) EXPECT_FALSE(read_signature(c.input)) << c.what;
}

TEST(Minisign, KeyIdsPrintAsMinisignDoes) {
  // The id is stored lowest byte first and printed highest first: the last byte 0x2f gives the
  // leading "2F", and 0x01 keeps its zero as "01".
  EXPECT_EQ(key_id_text({0x87, 0x9c, 0x1b, 0xea, 0x01, 0xab, 0xb0, 0x2f}), "2FB0AB01EA1B9C87");
}

}  // namespace
}  // namespace tarnwick::update
