/*
 * Finds the workshop id behind a mod entry of a log, and the server address behind a connect
 * value. An entry goes through a chain of attempts, from its own path through its canonical path
 * and link name to a bare number and a table of names, and the first that succeeds decides.
 * Turning an entry into a path on this system is kept apart, in the function handed in as the
 * canonicaliser, so the rules themselves don't touch the disk.
 */
#include "play_history/mod_entry.hpp"

#include <algorithm>
#include <system_error>

#include "platform/text.hpp"
#include "platform/unicode_case.hpp"
#include "steam/plain_text.hpp"

namespace tarnwick::play_history {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kAppFolder = "\\221100\\";
constexpr std::string_view kContentFolder = "\\workshop\\content";
constexpr std::string_view kLinkFolders[] = {"!tarnwick", "!vestrel"};
constexpr std::uint64_t kLinkIdMin = 1'000'000'000;
constexpr std::uint64_t kLinkIdMax = 10'000'000'000;
// Below this a number in a folder's name is more likely a name than an id.
constexpr std::uint64_t kSmallestBareId = 100'000;

// An optional '+', then digits only, within 64 bits.
std::optional<std::uint64_t> unsigned_number(std::string_view s) {
  // One '+' is dropped here; anything else that isn't a digit is left for parse_u64 to judge.
  if (s.starts_with('+')) s.remove_prefix(1);
  return parse_u64(s);
}

std::string backslashed(std::string_view s) {
  std::string out(s);
  std::ranges::replace(out, '/', '\\');
  return out;
}

bool is_drive_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

// Works on a lower-case copy with backslashes, so case and slash style don't matter.
// "D:/Steam/steamapps/Workshop/content/221100/1559212036/addons" gives 1559212036.
std::optional<std::uint64_t> workshop_id_from_path(std::string_view path) {
  const std::string text = platform::unicode_lowercase(backslashed(path));
  const auto at = text.find(kAppFolder);
  // Without the length test the subtraction below would wrap round when the app folder stands near
  // the start.
  if (at == std::string::npos || at < kContentFolder.size()) return std::nullopt;
  if (std::string_view(text).substr(at - kContentFolder.size(), kContentFolder.size()) != kContentFolder)
    return std::nullopt;
  std::string_view rest = std::string_view(text).substr(at + kAppFolder.size());
  // With no further backslash, find gives npos and the whole rest is taken as the id.
  return unsigned_number(rest.substr(0, rest.find('\\')));
}

// Reads the name as a base-36 number with lower-case digits: "gjdgxs" is 1,000,000,000, the lowest
// id allowed. Five digits reach only 60,466,175, and eight without a leading zero start above the
// upper limit, hence the two lengths.
std::optional<std::uint64_t> link_id_from_name(std::string_view name) {
  if (name.size() != 6 && name.size() != 7) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : name) {
    std::uint64_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<std::uint64_t>(c - '0');
    } else if (c >= 'a' && c <= 'z') {
      digit = static_cast<std::uint64_t>(c - 'a') + 10;
    } else {
      return std::nullopt;
    }
    value = value * 36 + digit;  // 36^7 is far inside 64 bits
  }
  if (value < kLinkIdMin || value > kLinkIdMax) return std::nullopt;
  return value;
}

std::optional<std::string> played_server_addr(std::string_view connect) {
  const std::string_view text = trim_space(connect);
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) {
    if (text.empty()) return std::nullopt;
    return std::string(text) + ":" + std::to_string(kDefaultGamePort);
  }
  const std::string_view host = text.substr(0, colon);
  std::string_view port = text.substr(colon + 1);
  // Cuts at a second colon, so "host:2302:2303" gives "host:2302".
  port = port.substr(0, port.find(':'));
  const bool digits = !port.empty() && std::ranges::all_of(port, [](char c) { return c >= '0' && c <= '9'; });
  if (host.empty() || !digits) return std::nullopt;
  return std::string(host) + ":" + std::string(port);
}

std::optional<std::uint64_t> resolve_mod_entry(std::string_view entry, const NamesMap& names,
                                               const Canonicalise& canonical) {
  if (auto id = workshop_id_from_path(entry)) return id;

  // The views below point into this copy, so it must not change once the trailing backslashes are
  // off.
  std::string copy = backslashed(entry);
  while (copy.ends_with('\\')) copy.pop_back();
  const auto last_sep = copy.rfind('\\');
  const std::string_view whole(copy);
  const std::string_view last = last_sep == std::string::npos ? whole : whole.substr(last_sep + 1);
  std::optional<std::string_view> parent;
  if (last_sep != std::string::npos) {
    const std::string_view before = whole.substr(0, last_sep);
    const auto sep = before.rfind('\\');
    parent = sep == std::string_view::npos ? before : before.substr(sep + 1);
  }

  if (canonical) {
    // A link's own path may hold no id while the folder it leads to does.
    if (auto real = canonical(entry))
      if (auto id = workshop_id_from_path(*real)) return id;
  }

  if (parent && std::ranges::any_of(kLinkFolders, [&](std::string_view f) { return ascii_iequals(*parent, f); }) &&
      last.starts_with('@')) {
    // For "!tarnwick\@gjdgxs" the parent is "!tarnwick" and the name after '@' gives
    // 1,000,000,000. A name that doesn't decode falls through to the attempts below.
    if (auto id = link_id_from_name(last.substr(1))) return id;
  }

  std::string_view rest = last;
  while (rest.starts_with('@')) rest.remove_prefix(1);
  // The bound itself is excluded: "@100000" is looked up as a name, "@100001" is an id.
  if (auto number = unsigned_number(rest); number && *number > kSmallestBareId) return number;

  // The table's keys must be in lower case to be found.
  const auto named = names.find(platform::unicode_lowercase(rest));
  if (named != names.end()) return named->second;
  return std::nullopt;
}

std::optional<fs::path> entry_path(std::string_view entry, const std::optional<fs::path>& prefix) {
  if (entry.empty()) return std::nullopt;
  std::string rest = backslashed(entry);
  std::ranges::replace(rest, '\\', '/');
  if (rest.starts_with("//")) return std::nullopt;  // a network share
  if (rest.size() >= 2 && rest[1] == ':' && is_drive_letter(rest[0])) {
    const char drive = ascii_lower(rest[0]);
    // Leading slashes must go, because appending an absolute path with operator/ would discard the
    // prefix. "C:\mods\x" becomes drive_c/mods/x under the prefix.
    std::string inside = rest.substr(2);
    while (inside.starts_with('/')) inside.erase(0, 1);
    // Drive Z stands for the root, so it works without a prefix; the other drives need one.
    if (drive == 'z') return fs::path("/") / inside;
    if (!prefix) return std::nullopt;
    if (drive == 'c') return *prefix / "drive_c" / inside;
    return *prefix / "dosdevices" / (std::string(1, drive) + ":") / inside;
  }
  return fs::path(rest);
}

Canonicalise system_canonicaliser(std::optional<fs::path> prefix) {
  // The prefix is moved into the function, which can therefore outlive the caller's copy.
  return [prefix = std::move(prefix)](std::string_view entry) -> std::optional<std::string> {
    auto path = entry_path(entry, prefix);
    if (!path) return std::nullopt;
    std::error_code ec;
    // Needs the path to exist; with the error code, a missing one gives nothing instead of
    // throwing.
    const auto real = fs::canonical(*path, ec);
    if (ec) return std::nullopt;
    return platform::to_utf8_lossy(real.native());
  };
}

}  // namespace tarnwick::play_history
