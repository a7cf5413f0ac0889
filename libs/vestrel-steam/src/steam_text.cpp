#include "steam_text.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>

namespace vestrel_steam {
namespace {

// Steam's own wording of its result codes; 1 (success), 4 and 127 have none.
constexpr std::pair<int, std::string_view> kResultTexts[] = {
      {2, "a generic failure from the steamworks API"},
      {3, "there isn't a network connection to steam or it failed to connect"},
      {5, "password or ticket is invalid"},
      {6, "user logged in elsewhere"},
      {7, "the protocol version is incorrect"},
      {8, "a parameter is invalid"},
      {9, "a file was not found"},
      {10, "method busy"},
      {11, "object in invalid state"},
      {12, "name is invalid"},
      {13, "email is invalid"},
      {14, "name is not unique"},
      {15, "access denied"},
      {16, "operation timed out"},
      {17, "VAC2 banned"},
      {18, "account not found"},
      {19, "steamID is invalid"},
      {20, "requested service is unavailable"},
      {21, "user not logged on"},
      {22, "request is pending"},
      {23, "encryption/decryption failed"},
      {24, "insufficient privilege"},
      {25, "limit exceeded"},
      {26, "access revoked"},
      {27, "access expired"},
      {28, "licence/guest pass already redeemed"},
      {29, "request is a duplicate"},
      {30, "all games requested already owned"},
      {31, "ip address not found"},
      {32, "failed to write change"},
      {33, "failed to acquire access lock"},
      {34, "logon session replaced"},
      {35, "connect failed"},
      {36, "handshake failed"},
      {37, "IO failure"},
      {38, "remote disconnect"},
      {39, "failed to find the requested shopping cart"},
      {40, "action blocked"},
      {41, "target is ignoring sender"},
      {42, "no matches found"},
      {43, "account disabled"},
      {44, "service is read only"},
      {45, "account not featured"},
      {46, "administrator ok"},
      {47, "version mismatch with transmitted content"},
      {48, "CM cannot service user"},
      {49, "user already logged in, cached login failed"},
      {50, "user already logged in, please wait"},
      {51, "operation suspended/paused"},
      {52, "operation cancelled"},
      {53, "operation cancelled due to data corruption"},
      {54, "operation cancelled due to the disk being full"},
      {55, "remote/IPC call failed"},
      {56, "cannot verify unset password"},
      {57, "external account not linked to steam"},
      {58, "PSN ticket invalid"},
      {59, "external account already linked"},
      {60, "sync conflict between remote and local files"},
      {61, "new password is illegal"},
      {62, "new value is the same as old value"},
      {63, "2nd factor authentication failed"},
      {64, "cannot use old password"},
      {65, "invalid login auth code"},
      {66, "no email for 2nd factor authentication"},
      {67, "hardware not capable of IPT"},
      {68, "IPT init error"},
      {69, "restricted due to parental controls"},
      {70, "facebook query failed"},
      {71, "login denied due to exipred auth code"},
      {72, "IP login restriction failed"},
      {73, "account locked down"},
      {74, "account logon denied verified email required"},
      {75, "no matching URL"},
      {76, "bad response"},
      {77, "password re-entry required"},
      {78, "value is out of range"},
      {79, "unexpected error"},
      {80, "service disabled"},
      {81, "submitted files to CEG are invalid"},
      {82, "device is restricted from action"},
      {83, "region restrictions prevented action"},
      {84, "temporary rate limit exceeded"},
      {85, "two-factor authetication required for login"},
      {86, "item deleted"},
      {87, "account login denied, throttled"},
      {88, "two-factor code mismatched"},
      {89, "two-factor activation code mismatched"},
      {90, "account associated to multiple partners"},
      {91, "data not modified"},
      {92, "no mobile device associated with account"},
      {93, "time not synced correctly"},
      {94, "sms code validation failed"},
      {95, "account limit exceeded for resource"},
      {96, "account activity limit exceeded"},
      {97, "phone activity limited exceeded"},
      {98, "must refund to wallet instead of payment method"},
      {99, "email sending failed"},
      {100, "action cannot be performed until payment has settled"},
      {101, "valid captcha required"},
      {102, "game server login token has been banned"},
      {103, "game server owner denied"},
      {104, "invalid item type"},
      {105, "IP banned from action"},
      {106, "game server login token expired"},
      {107, "insufficient wallet funds for action"},
      {108, "too many actions pending"},
      {109, "no site licenses found"},
      {110, "WG network send size exceeded"},
      {111, "the user is not mutually friends"},
      {112, "the user is limited"},
      {113, "item can't be removed"},
      {114, "account has been deleted"},
      {115, "A license for this already exists, but cancelled"},
      {116, "access is denied because of a community cooldown (probably from support profile data resets)"},
      {117, "No launcher was specified, but a launcher was needed to choose correct realm for operation."},
      {118, "User must agree to china SSA or global SSA before login"},
      {119, "The specified launcher type is no longer supported; the user should be directed elsewhere"},
      {120, "The user's realm does not match the realm of the requested resource"},
      {121, "signature check did not match"},
      {122, "Failed to parse input"},
      {123, "account does not have a verified phone number"},
      {124, "user device doesn't have enough battery charge currently to complete the action"},
      {125, "The operation requires a charger to be plugged in, which wasn't present"},
      {126, "Cached credential was invalid - user must reauthenticate"},
      {128, "The data being accessed is not supported by this API"},
      {129, "Reached the maximum size of the family"},
      {130, "The local data for the offline mode cache is insufficient to login"},
      {131, "retry the operation later"},
};

}  // namespace

std::string steam_error_text(int result, bool io_failure) {
  if (io_failure) return "IO failure";
  auto it = std::ranges::find(kResultTexts, result, &std::pair<int, std::string_view>::first);
  if (it != std::end(kResultTexts)) return std::string(it->second);
  return fmt::format("unknown Steam result {}", result);
}

std::string lossy_utf8(std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  while (p < end) {
    const unsigned c = *p;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++p;
      continue;
    }
    // Expected length and the range of the second byte that keeps the form
    // shortest and below U+10FFFF without surrogates.
    int need = 0;
    unsigned lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) need = 1;
    else if (c == 0xE0) { need = 2; lo = 0xA0; }
    else if (c >= 0xE1 && c <= 0xEC) need = 2;
    else if (c == 0xED) { need = 2; hi = 0x9F; }
    else if (c >= 0xEE && c <= 0xEF) need = 2;
    else if (c == 0xF0) { need = 3; lo = 0x90; }
    else if (c >= 0xF1 && c <= 0xF3) need = 3;
    else if (c == 0xF4) { need = 3; hi = 0x8F; }
    // One replacement per maximal invalid part: the lead byte and the
    // continuation bytes that still fit a valid sequence.
    int got = 0;
    if (need > 0) {
      while (got < need && p + 1 + got < end) {
        const unsigned b = p[1 + got];
        const bool fits = got == 0 ? (b >= lo && b <= hi) : (b & 0xC0) == 0x80;
        if (!fits) break;
        ++got;
      }
    }
    if (need > 0 && got == need) {
      out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(need + 1));
    } else {
      out.append(kReplacement);
    }
    p += 1 + got;
  }
  return out;
}

}  // namespace vestrel_steam
