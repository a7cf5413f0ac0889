#include "steam/steam_text.hpp"

#include "steam/plain_text.hpp"
#include "steam/vdf.hpp"

namespace tarnwick {
namespace {

constexpr std::string_view kPathKey = "\"path\"";
constexpr std::string_view kPersonaKey = "\"PersonaName\"";
constexpr std::string_view kMostRecentKey = "\"MostRecent\"";
constexpr std::size_t kPersonaChars = 32;

std::optional<std::uint32_t> parse_u32(std::string_view s) {
  auto v = parse_u64(s);
  if (!v || *v > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(*v);
}

// The text between the quotes of `rest` (already trimmed), or nothing.
std::optional<std::string_view> quoted_value(std::string_view rest) {
  rest = trim_space(rest);
  if (rest.size() < 2 || rest.front() != '"' || rest.back() != '"') return std::nullopt;
  return rest.substr(1, rest.size() - 2);
}

}  // namespace

SteamRegistry steam_registry_from_vdf(std::string_view text) {
  SteamRegistry out;
  auto doc = vdf::parse(text);
  if (!doc) return out;
  const vdf::Node* active =
      doc->path({"Registry", "HKCU", "Software", "Valve", "Steam", "ActiveProcess"});
  if (!active) return out;
  if (auto v = active->value("pid")) out.pid = parse_u32(*v);
  if (auto v = active->value("ActiveUser")) out.active_user = parse_u32(*v);
  return out;
}

std::vector<std::string> library_paths_from_vdf(std::string_view text) {
  std::vector<std::string> out;
  for (auto raw : split_lines(text)) {
    auto line = trim_space(raw);
    if (!line.starts_with(kPathKey)) continue;
    auto value = quoted_value(line.substr(kPathKey.size()));
    if (!value) continue;
    // Steam doubles each backslash; nothing else is unescaped.
    std::string path;
    for (std::size_t i = 0; i < value->size(); ++i) {
      path.push_back((*value)[i]);
      if ((*value)[i] == '\\' && i + 1 < value->size() && (*value)[i + 1] == '\\') ++i;
    }
    out.push_back(std::move(path));
  }
  return out;
}

std::optional<std::string> persona_name(std::string_view loginusers) {
  std::optional<std::string_view> persona;
  bool most_recent = false;
  for (auto raw : split_lines(loginusers)) {
    auto line = trim_space(raw);
    if (line == "{" || line == "}") {
      if (line == "}" && most_recent) {
        if (!persona || persona->empty()) return std::nullopt;
        return std::string(first_chars(*persona, kPersonaChars));
      }
      persona.reset();
      most_recent = false;
    } else if (line.starts_with(kPersonaKey)) {
      if (auto v = quoted_value(line.substr(kPersonaKey.size()))) persona = *v;
    } else if (line.starts_with(kMostRecentKey)) {
      if (trim_space(line.substr(kMostRecentKey.size())) == "\"1\"") most_recent = true;
    }
  }
  return std::nullopt;
}

}  // namespace tarnwick
