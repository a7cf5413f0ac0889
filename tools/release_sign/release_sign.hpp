#pragma once
// Minisign key pairs and signatures (the unencrypted kind: keys made here
// sign test releases, or are kept offline by whoever signs real ones).
//
// The public key leaves as the updater's setting form: the base64 text of
// a minisign public key file. A signature leaves as the release manifest's
// form: the base64 text of a minisign signature file.
#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace release_sign {

struct KeyPair {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> public_key{};
  std::array<std::uint8_t, 64> secret_key{};
};

KeyPair make_key_pair();

// The updater's setting: base64 of "untrusted comment: minisign public key:
// {ID}\n{base64("Ed" | id | key)}\n" (152 characters).
std::string public_key_setting(const KeyPair& keys);

// A minisign signature file of `bytes`: "Ed" over the bytes, or with
// `prehash` "ED" over their BLAKE2b-512 hash; the trusted comment is signed
// together with the signature.
std::string signature_file(const KeyPair& keys, std::string_view bytes, std::string_view trusted_comment,
                           bool prehash);

// The manifest's form of a signature file (or of any text): standard base64.
std::string base64(std::string_view bytes);

// A key pair as a small text file of our own, and back.
std::string secret_key_file(const KeyPair& keys);
std::expected<KeyPair, std::string> read_secret_key_file(std::string_view text);

}  // namespace release_sign
