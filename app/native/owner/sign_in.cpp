#include "owner/sign_in.hpp"

#include <array>

#include <fmt/format.h>

#include <sodium/utils.h>

#include "backend/backend.hpp"
#include "mods/workshop_pages.hpp"
#include "owner/sign_in_link.hpp"
#include "platform/random.hpp"

namespace tarnwick::owner {
namespace {

constexpr std::string_view kLoginPath = "/v1/owner/login?app=";
constexpr std::string_view kBrowserFailed = "Couldn't open your browser.";
constexpr std::string_view kNoRandomness = "Your system couldn't make a sign-in code ({}). Try again.";

std::string lower_hex(std::span<const std::byte> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::byte b : bytes) {
    const auto v = std::to_integer<unsigned>(b);
    out += kDigits[v >> 4];
    out += kDigits[v & 0xF];
  }
  return out;
}

// Byte for byte, in time that does not depend on where they differ.
bool same_nonce(std::string_view a, std::string_view b) {
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

const RandomSource& system_random() {
  static const RandomSource source = [](std::span<std::byte> out) { return platform::random_bytes(out); };
  return source;
}

std::expected<std::string, std::string> create_sign_in_nonce(Pending& pending, SignInClock::time_point now,
                                                             const RandomSource& random) {
  std::array<std::byte, kNonceBytes> bytes{};
  if (auto filled = random(bytes); !filled)
    return std::unexpected(fmt::format(kNoRandomness, filled.error()));
  std::string nonce = lower_hex(bytes);
  std::lock_guard lock(pending.mutex);
  pending.value = PendingSignIn{nonce, now};
  return nonce;
}

bool take_sign_in_nonce(Pending& pending, std::string_view app, SignInClock::time_point now) {
  std::lock_guard lock(pending.mutex);
  if (!pending.value) return false;
  if (!same_nonce(pending.value->nonce, app)) return false;
  if (now - pending.value->created > kNonceLife) return false;
  pending.value.reset();
  return true;
}

bool accept_sign_in_link(Pending& pending, std::string_view link, SignInClock::time_point now,
                         const CredentialStore& store) {
  auto parsed = parse_sign_in_link(link);
  if (!parsed) return false;
  if (!take_sign_in_nonce(pending, parsed->app, now)) return false;
  // A refused write is dropped with its text; the nonce stays used up.
  return store_owner_token(store, parsed->token).has_value();
}

bool accept_sign_in_link(Pending& pending, std::string_view link) {
  return accept_sign_in_link(pending, link, SignInClock::now(), system_credentials());
}

std::expected<void, std::string> start_sign_in(Pending& pending, SignInClock::time_point now, const UrlOpener& open,
                                               const RandomSource& random) {
  auto base = backend_url();
  if (!base) return std::unexpected(base.error());
  auto nonce = create_sign_in_nonce(pending, now, random);
  if (!nonce) return std::unexpected(nonce.error());
  const std::string url = *base + std::string(kLoginPath) + *nonce;
  if (auto opened = open(url); !opened) return std::unexpected(std::string(kBrowserFailed));
  return {};
}

Answer owner_sign_in_command(const CallContext& ctx, std::optional<std::string>) {
  return done_answer(start_sign_in(ctx.app.owner_pending(), SignInClock::now(), [](std::string_view url) {
    return open_url(url);
  }));
}

Answer owner_signed_in_command(const CallContext&) {
  // The token itself never leaves this room.
  return nlohmann::ordered_json(read_owner_token(system_credentials()).has_value());
}

}  // namespace tarnwick::owner
