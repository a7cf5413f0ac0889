#include "join/link_names.hpp"

#include <fmt/format.h>

#include "steam/plain_text.hpp"

namespace tarnwick::join {
namespace {

constexpr std::string_view kStandInNamePrefix = "Mod ";
constexpr std::string_view kBadLinkCharacters = "\"*/:;<>?\\|";

bool bad_in_link_name(unsigned char c) { return c < 0x20 || kBadLinkCharacters.find(static_cast<char>(c)) != std::string_view::npos; }

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// At most `limit` bytes (at least 4), never splitting a UTF-8 sequence. A
// sequence is at most 4 bytes long: a longer run of continuation bytes is no
// character and is cut at the limit, not eaten back to the name's "@".
std::string_view cut_at_character(std::string_view s, std::size_t limit) {
  if (s.size() <= limit) return s;
  std::size_t end = limit;
  while (end > limit - 3 && is_continuation_byte(s[end])) --end;
  return s.substr(0, is_continuation_byte(s[end]) ? limit : end);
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
    const std::string safe = sanitize_link_name(title);
    std::string name = trim_space(safe).empty() ? fmt::format("@{}", id) : "@" + safe;
    name = std::string(cut_at_character(name, kMaxLinkNameBytes));
    bool taken = false;
    for (const auto& g : given) taken = taken || ascii_iequals(g, name);
    if (taken) name += fmt::format("_{}", id);
    given.push_back(std::move(name));
  }
  return given;
}

}  // namespace tarnwick::join
