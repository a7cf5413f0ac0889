/*
 * Reads minisign public keys and signatures and checks a payload against them with libsodium. Both
 * readers take the same path: the outer base64 gives the file's text, the text is split into
 * lines, and the second line's own base64 gives fixed-size bytes that are cut into algorithm, key
 * id and key or signature. The readers check form only. Nothing in a Signature, its trusted
 * comment included, is proven until verify_signature has succeeded.
 */
#include "update/minisign.hpp"

#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

#include <fmt/format.h>
#include <sodium.h>

namespace tarnwick::update {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";
// Far above any real key or signature file; keeps a hostile manifest from
// making us decode megabytes.
constexpr std::size_t kMaxFileText = 8192;
// Two bytes of algorithm, eight of key id, then the key, hence the offsets 2 and 10 in the
// readers. A signature line has the same start.
constexpr std::size_t kKeyBytes = 2 + 8 + 32;
constexpr std::size_t kSignatureBytes = 2 + 8 + 64;

void init_sodium() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Fails only when no random source exists, which verifying never needs.
    [[maybe_unused]] const int started = sodium_init();
  });
}

// Strict standard base64 with padding; nothing else but the characters.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text, std::size_t max_bytes) {
  // The longest padded base64 for max_bytes, rounded up to whole groups of four: 74 bytes allow
  // 100 characters, which can hold 75 bytes. Callers that need an exact size therefore check it
  // themselves.
  if (text.size() > (max_bytes + 2) / 3 * 4) return std::nullopt;
  // The extra three bytes cover an incomplete last group and keep the buffer from being empty for
  // empty text.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t len = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium reports success even when it stops early at a foreign
  // character, so the end must be compared with the end of the text.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(len);
  return out;
}

// The lines of a file text: "\n" or "\r\n" ends a line; empty lines at the
// end are dropped.
std::vector<std::string_view> lines_of(std::string_view text) {
  // The lines are views into the text, which must outlive them.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto nl = text.find('\n');
    auto line = text.substr(0, nl);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

std::expected<std::string, std::string> file_text(std::string_view base64_text, std::string_view what) {
  auto bytes = decode_base64(base64_text, kMaxFileText);
  if (!bytes) return std::unexpected(fmt::format("the {} is not base64 text", what));
  return std::string(bytes->begin(), bytes->end());
}

// Does no bounds check: the caller must already know that from holds at least at + N bytes.
template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& to, const std::vector<std::uint8_t>& from, std::size_t at) {
  std::copy_n(from.begin() + static_cast<std::ptrdiff_t>(at), N, to.begin());
}

}  // namespace

std::string key_id_text(const KeyId& id) {
  std::string out;
  // The id is stored lowest byte first and printed highest first, as minisign shows it: bytes 01
  // 02 03 04 05 06 07 08 give 0807060504030201.
  for (auto it = id.rbegin(); it != id.rend(); ++it) out += fmt::format("{:02X}", *it);
  return out;
}

std::expected<PublicKey, std::string> read_public_key(std::string_view base64_text) {
  constexpr std::string_view what = "update key";
  auto text = file_text(base64_text, what);
  if (!text) return std::unexpected(text.error());
  auto lines = lines_of(*text);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrusted))
    return std::unexpected(std::string("the update key is not a minisign public key"));
  auto raw = decode_base64(lines[1], kKeyBytes);
  if (!raw || raw->size() != kKeyBytes) return std::unexpected(std::string("the update key's key line is malformed"));
  if ((*raw)[0] != 'E' || (*raw)[1] != 'd')
    return std::unexpected(std::string("the update key is not an Ed25519 minisign key"));
  PublicKey key;
  copy_into(key.key_id, *raw, 2);
  copy_into(key.key, *raw, 10);
  return key;
}

std::expected<Signature, std::string> read_signature(std::string_view base64_text) {
  auto text = file_text(base64_text, "update's signature");
  if (!text) return std::unexpected(text.error());
  auto lines = lines_of(*text);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
    return std::unexpected(std::string("the update's signature is not a minisign signature"));
  auto raw = decode_base64(lines[1], kSignatureBytes);
  if (!raw || raw->size() != kSignatureBytes)
    return std::unexpected(std::string("the update's signature line is malformed"));
  Signature sig;
  // "Ed" means the payload itself was signed, "ED" that its BLAKE2b hash was. A public key carries
  // "Ed" in both cases.
  if ((*raw)[0] == 'E' && (*raw)[1] == 'd') {
    sig.prehashed = false;
  } else if ((*raw)[0] == 'E' && (*raw)[1] == 'D') {
    sig.prehashed = true;
  } else {
    return std::unexpected(std::string("the update's signature uses an unknown algorithm"));
  }
  copy_into(sig.key_id, *raw, 2);
  copy_into(sig.signature, *raw, 10);
  // The prefix is cut off because the global signature covers the comment's text without it.
  sig.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  // This line holds a bare 64-byte signature, with no algorithm or key id before it, so it is
  // copied from offset 0.
  auto global = decode_base64(lines[3], 64);
  if (!global || global->size() != 64)
    return std::unexpected(std::string("the update's signature has a malformed trusted comment signature"));
  copy_into(sig.global_signature, *global, 0);
  return sig;
}

std::expected<void, std::string> verify_signature(const PublicKey& key, const Signature& sig,
                                                  std::string_view bytes) {
  init_sodium();
  // The id is only a label and a match proves nothing; comparing it first gives a clearer message
  // than a failed signature would.
  if (sig.key_id != key.key_id)
    return std::unexpected(fmt::format("the update is signed with another key ({}, expected {})",
                                       key_id_text(sig.key_id), key_id_text(key.key_id)));
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  int checked;
  if (sig.prehashed) {
    // The full 64 bytes are required: BLAKE2b mixes the output length into its result, so a
    // shorter hash would not be a prefix of the signed one.
    std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash(hash.data(), hash.size(), data, bytes.size(), nullptr, 0);
    checked = crypto_sign_verify_detached(sig.signature.data(), hash.data(), hash.size(), key.key.data());
  } else {
    checked = crypto_sign_verify_detached(sig.signature.data(), data, bytes.size(), key.key.data());
  }
  if (checked != 0) return std::unexpected(std::string("the update's signature doesn't match its contents"));
  // The second signature covers the 64 signature bytes followed by the comment, which ties the
  // comment to this payload: one taken from another signature fails here.
  std::string global(sig.signature.begin(), sig.signature.end());
  global += sig.trusted_comment;
  if (crypto_sign_verify_detached(sig.global_signature.data(), reinterpret_cast<const unsigned char*>(global.data()),
                                  global.size(), key.key.data()) != 0)
    return std::unexpected(std::string("the update's trusted comment doesn't match its signature"));
  return {};
}

}  // namespace tarnwick::update
