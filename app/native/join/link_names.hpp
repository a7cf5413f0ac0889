#pragma once
// The names of the mod links in the game folder, by two rules: "@" and the
// mod's title, made safe for a file name and unique without regard to ASCII
// case (the Windows start's), or "@" and the Workshop id in base 36. Which
// one a platform's start uses is its game_link_names (game_launcher.hpp).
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

// One name per (id, title), in order: "@" and the sanitized title, cut to
// fit (or the id when nothing but blanks is left of it), with "_{id}" added
// when an earlier name is the same ignoring ASCII case. Never empty, always
// beginning with "@".
std::vector<std::string> link_names(std::span<const std::pair<std::uint64_t, std::string>> mods);

// "@" and the id in base 36, in lower case ("@1f9rpq8" for 3100184576).
std::string id_link_name(std::uint64_t id);

}  // namespace tarnwick::join
