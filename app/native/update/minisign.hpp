#pragma once
// Minisign public keys and signatures, and the check of a downloaded release
// against the built-in key. Both arrive as base64 of the minisign file text:
//
//   key:        "untrusted comment: …" / base64("Ed" | key id (8) | Ed25519 key (32))
//   signature:  "untrusted comment: …" / base64(alg (2) | key id (8) | signature (64))
//               "trusted comment: …"   / base64(global signature (64))
//
// alg "Ed" signs the bytes themselves, "ED" their BLAKE2b-512 hash. The
// global signature covers the signature and the trusted comment's text, so
// neither can be swapped without the secret key.
#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace tarnwick::update {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  bool prehashed = false;  // "ED": the signature is over the BLAKE2b-512 hash
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};
};

// The public key from its setting form (base64 of the two-line key file).
std::expected<PublicKey, std::string> read_public_key(std::string_view base64_text);

// The signature from the manifest's form (base64 of the signature file).
std::expected<Signature, std::string> read_signature(std::string_view base64_text);

// Whether `bytes` carry a valid signature by `key`: the key id, the
// signature over the bytes (or their hash) and the global signature.
std::expected<void, std::string> verify_signature(const PublicKey& key, const Signature& signature,
                                                  std::string_view bytes);

// The key id as minisign prints it: 16 upper-case hexadecimal digits of the
// id read as a little-endian number.
std::string key_id_text(const KeyId& id);

}  // namespace tarnwick::update
