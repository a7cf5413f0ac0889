#pragma once
// The names of the mod links in the game folder: "@" and the mod's title,
// made safe for a file name, unique without regard to ASCII case.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnwick::join {

// Linux file names end at 255 bytes; a long non-Latin Workshop title would
// pass that. A name is cut here, on a character boundary, before any
// "_{id}" that makes it unique.
inline constexpr std::size_t kMaxLinkNameBytes = 200;

// The title a link is named after: Steam's remembered title as it came; else
// the request's name when it isn't blank and doesn't begin "Mod " (the page's
// stand-in for a mod it has no name for); else empty.
std::string link_title(const std::optional<std::string>& remembered, const std::optional<std::string>& request_name);

// Every run of characters below U+0020 or of " * / : ; < > ? \ | becomes one
// "_"; nothing else changes, nothing is trimmed.
std::string sanitize_link_name(std::string_view title);

// One name per (id, title), in order: "@" and the sanitized title (or the id
// when that is blank), with "_{id}" added when an earlier name is the same
// ignoring ASCII case.
std::vector<std::string> link_names(std::span<const std::pair<std::uint64_t, std::string>> mods);

}  // namespace tarnwick::join
