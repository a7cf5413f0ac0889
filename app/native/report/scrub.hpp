#pragma once
// Taking the player's personal data out of a text before it leaves the
// machine: the names that identify them (login, Steam persona, DayZ player
// name, computer) become placeholders, the value of every "-name=" option
// becomes "<player>", every "-password=" value is masked, and every Steam id
// becomes "<steam id>".
#include <span>
#include <string>
#include <string_view>

namespace tarnwick::report {

struct ScrubPair {
  std::string value;        // empty when not known: the pair is skipped
  std::string placeholder;  // what stands in its place
};

inline constexpr std::string_view kUserPlaceholder = "<user>";
inline constexpr std::string_view kSteamNamePlaceholder = "<steam name>";
inline constexpr std::string_view kPlayerPlaceholder = "<player>";
inline constexpr std::string_view kComputerPlaceholder = "<pc>";
inline constexpr std::string_view kSteamIdPlaceholder = "<steam id>";
inline constexpr std::string_view kMaskedPassword = "********";

// A value shorter than this many characters is never replaced: it would
// match too much ordinary text.
inline constexpr std::size_t kShortestScrubbed = 3;

// Never fails; the result is valid UTF-8 whatever the bytes given (invalid
// pieces of the text and of the values are read as U+FFFD first). In order:
//  1. each pair in turn: the trimmed value, at least three characters long,
//     is replaced wherever it occurs, ignoring case when lower-casing keeps
//     the length of every character of the text and the value, exactly
//     otherwise;
//  2. every "-name=" value becomes "<player>" and every "-password=" value
//     "********". When the option itself follows a double quote (the way the
//     game's command line is written, "-name=First Last"), the value runs to
//     the closing quote. Otherwise a name runs to white space or a double
//     quote, and a password to the next argument that starts with " -" (a
//     blank, then "-") or the end of the line;
//  3. every run of exactly 17 ASCII digits beginning "7656119" becomes
//     "<steam id>".
std::string scrub_personal_data(std::string_view text, std::span<const ScrubPair> pairs);

}  // namespace tarnwick::report
