#include "release_sign/release_sign.hpp"

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <vector>

#include <fmt/format.h>
#include <sodium.h>

namespace release_sign {
namespace {

constexpr std::string_view kSecretHeader = "tarnwick release signing key (keep it secret)";

void init() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (sodium_init() < 0) throw std::runtime_error("libsodium can't start");
  });
}

std::string bytes_of(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (auto p : parts) out += p;
  return out;
}

template <std::size_t N>
std::string_view view(const std::array<std::uint8_t, N>& a) {
  return {reinterpret_cast<const char*>(a.data()), N};
}

std::string key_id_text(const std::array<std::uint8_t, 8>& id) {
  std::string out;
  for (auto it = id.rbegin(); it != id.rend(); ++it) out += fmt::format("{:02X}", *it);
  return out;
}

std::string detached(const KeyPair& keys, std::string_view message) {
  std::array<std::uint8_t, crypto_sign_BYTES> sig{};
  crypto_sign_detached(sig.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                       keys.secret_key.data());
  return std::string(view(sig));
}

}  // namespace

KeyPair make_key_pair() {
  init();
  KeyPair keys;
  crypto_sign_keypair(keys.public_key.data(), keys.secret_key.data());
  randombytes_buf(keys.key_id.data(), keys.key_id.size());
  return keys;
}

std::string base64(std::string_view bytes) {
  std::vector<char> out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL));
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  return std::string(out.data());
}

std::string public_key_setting(const KeyPair& keys) {
  const std::string key_line = base64(bytes_of({"Ed", view(keys.key_id), view(keys.public_key)}));
  return base64(fmt::format("untrusted comment: minisign public key: {}\n{}\n", key_id_text(keys.key_id), key_line));
}

std::string signature_file(const KeyPair& keys, std::string_view bytes, std::string_view trusted_comment,
                           bool prehash) {
  init();
  std::string signature;
  if (prehash) {
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                       nullptr, 0);
    signature = detached(keys, view(hash));
  } else {
    signature = detached(keys, bytes);
  }
  const std::string global = detached(keys, signature + std::string(trusted_comment));
  return fmt::format("untrusted comment: signature from tarnwick-release-sign\n{}\ntrusted comment: {}\n{}\n",
                     base64(bytes_of({prehash ? "ED" : "Ed", view(keys.key_id), signature})), trusted_comment,
                     base64(global));
}

std::string secret_key_file(const KeyPair& keys) {
  return fmt::format("{}\n{}\n", kSecretHeader,
                     base64(bytes_of({view(keys.key_id), view(keys.public_key), view(keys.secret_key)})));
}

std::expected<KeyPair, std::string> read_secret_key_file(std::string_view text) {
  init();
  if (!text.starts_with(kSecretHeader) || text.size() <= kSecretHeader.size() + 1)
    return std::unexpected(std::string("not a tarnwick release signing key"));
  std::string_view line = text.substr(kSecretHeader.size() + 1);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  std::array<std::uint8_t, 8 + 32 + 64> raw{};
  std::size_t len = 0;
  if (sodium_base642bin(raw.data(), raw.size(), line.data(), line.size(), nullptr, &len, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      len != raw.size())
    return std::unexpected(std::string("the signing key is damaged"));
  KeyPair keys;
  std::copy_n(raw.begin(), 8, keys.key_id.begin());
  std::copy_n(raw.begin() + 8, 32, keys.public_key.begin());
  std::copy_n(raw.begin() + 40, 64, keys.secret_key.begin());
  return keys;
}

}  // namespace release_sign
