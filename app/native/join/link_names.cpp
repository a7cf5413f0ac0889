#include "join/link_names.hpp"

#include <fmt/format.h>

#include "steam/plain_text.hpp"

namespace tarnwick::join {
namespace {

constexpr std::string_view kStandInNamePrefix = "Mod ";
constexpr std::string_view kBadLinkCharacters = "\"*/:;<>?\\|";

bool bad_in_link_name(unsigned char c) { return c < 0x20 || kBadLinkCharacters.find(static_cast<char>(c)) != std::string_view::npos; }

// At most `limit` bytes, never splitting a UTF-8 sequence.
std::string_view cut_at_character(std::string_view s, std::size_t limit) {
  if (s.size() <= limit) return s;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  return s.substr(0, end);
}

}  // namespace

std::string link_title(const std::optional<std::string>& remembered, const std::optional<std::string>& request_name) {
  if (remembered) return *remembered;
  if (request_name && !trim_space(*request_name).empty() && !request_name->starts_with(kStandInNamePrefix))
    return *request_name;
  return {};
}

std::string sanitize_link_name(std::string_view title) {
  std::string out;
  out.reserve(title.size());
  bool in_bad_run = false;
  // All the bad characters are single bytes, and no byte of a longer UTF-8
  // sequence is below 0x80, so a byte-wise walk sees characters whole.
  for (char c : title) {
    if (bad_in_link_name(static_cast<unsigned char>(c))) {
      if (!in_bad_run) out.push_back('_');
      in_bad_run = true;
    } else {
      out.push_back(c);
      in_bad_run = false;
    }
  }
  return out;
}

std::vector<std::string> link_names(std::span<const std::pair<std::uint64_t, std::string>> mods) {
  std::vector<std::string> given;
  given.reserve(mods.size());
  for (const auto& [id, title] : mods) {
    // Cut before the "@" goes on: a title with no character boundary in its
    // first bytes leaves nothing, never a name without its "@".
    const std::string safe = sanitize_link_name(title);
    const std::string_view kept = cut_at_character(safe, kMaxLinkNameBytes - 1);
    std::string name = trim_space(kept).empty() ? fmt::format("@{}", id) : "@" + std::string(kept);
    bool taken = false;
    for (const auto& g : given) taken = taken || ascii_iequals(g, name);
    if (taken) name += fmt::format("_{}", id);
    given.push_back(std::move(name));
  }
  return given;
}

std::string id_link_name(std::uint64_t id) {
  constexpr std::string_view kDigits = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string digits;
  do {
    digits.insert(digits.begin(), kDigits[id % 36]);
    id /= 36;
  } while (id != 0);
  return "@" + digits;
}

}  // namespace tarnwick::join
