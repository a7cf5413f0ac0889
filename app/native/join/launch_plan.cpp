#include "join/launch_plan.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "join/game_launcher.hpp"
#include "platform/text.hpp"
#include "steam/plain_text.hpp"

namespace tarnwick::join {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kMaxAddressBytes = 253;
constexpr std::string_view kExtraPrefix = "Extra launch options: ";
constexpr std::string_view kDoubledQuote = "Take out one of the two quotes in a row inside the quotes.";
constexpr std::string_view kBadFolder = "The DayZ folder has a character DayZ can't take: {}";
constexpr std::string_view kPasswordArgPrefix = "\"-password=";
constexpr std::string_view kMaskedPasswordArg = "\"-password=********\"";
constexpr std::array<std::string_view, 6> kTarnwickOptions = {"mod", "exe", "port", "name", "connect", "password"};

bool is_control(long cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

// -1 (not UTF-8) counts as a control character: it can't go on a command line.
bool has_control(std::string_view s) {
  for (std::size_t i = 0; i < s.size();)
    if (is_control(platform::next_code_point(s, i))) return true;
  return false;
}

bool valid_address(std::string_view ip) {
  if (ip.empty() || ip.size() > kMaxAddressBytes) return false;
  return std::ranges::all_of(ip, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
  });
}

std::string in_quotes(std::string_view s) { return fmt::format("\"{}\"", s); }

}  // namespace

std::expected<void, std::string> check_launch_options(std::string_view extra) {
  if (extra.size() > kMaxExtraBytes) return std::unexpected(std::string("That's too long for DayZ's command line."));
  if (has_control(extra)) return std::unexpected(std::string("Keep the options on one line."));
  if (std::ranges::count(extra, '"') % 2 != 0)
    return std::unexpected(std::string("There's a quote with no partner. Add the missing \"."));
  if (extra.find("\\\"") != std::string_view::npos)
    return std::unexpected(std::string("Take out the backslash right before the quote."));
  // Inside quotes the game reads "" as a quote that is part of the option.
  bool quoted = false;
  for (std::size_t i = 0; i < extra.size(); ++i) {
    if (extra[i] != '"') continue;
    if (quoted && i + 1 < extra.size() && extra[i + 1] == '"')
      return std::unexpected(std::string(kDoubledQuote));
    quoted = !quoted;
  }
  // Words as the game's command line splits them: at blanks outside quotes,
  // the quotes themselves not part of a word.
  std::vector<std::string> words(1);
  bool inside = false;
  for (char c : extra) {
    if (c == '"') inside = !inside;
    else if (!inside && (c == ' ' || c == '\t')) words.emplace_back();
    else words.back().push_back(c);
  }
  for (const auto& w : words) {
    std::string option = ascii_lowered(std::string_view(w).substr(0, w.find('=')));
    if (option.size() < 2 || (option[0] != '-' && option[0] != '+')) continue;
    option.erase(0, 1);
    if (std::ranges::find(kTarnwickOptions, option) != kTarnwickOptions.end())
      return std::unexpected(fmt::format("-{} is set by Tarnwick for each server. Take it out.", option));
  }
  return {};
}

std::expected<void, std::string> check_password_text(std::string_view password) {
  if (password.size() > kMaxPasswordBytes) return std::unexpected(std::string(kPasswordTooLong));
  if (has_control(password) || password.find('"') != std::string_view::npos || password.ends_with('\\'))
    return std::unexpected(std::string(kPasswordUnusable));
  return {};
}

std::expected<LaunchPlan, std::string> build_launch_plan(const LaunchInput& in) {
  if (!valid_address(in.ip)) return std::unexpected(std::string(kBadAddress));
  if (in.game_port == 0) return std::unexpected(std::string(kNoGamePort));
  if (in.password)
    if (auto ok = check_password_text(*in.password); !ok) return std::unexpected(ok.error());
  if (auto ok = check_launch_options(in.extra); !ok) return std::unexpected(std::string(kExtraPrefix) + ok.error());
  // The game reads the folder inside quoted, ";"-separated -mod paths. A
  // Linux folder name may also hold line breaks and other controls, which no
  // Windows name can: they would break the command line as well.
  const auto folder_text = game_path_text(in.dayz_folder);
  if (!folder_text || folder_text->find_first_of("\";") != std::string::npos || folder_text->ends_with('\\') ||
      has_control(*folder_text))
    return std::unexpected(
        fmt::format(kBadFolder, platform::to_utf8_lossy(in.dayz_folder.native())));

  LaunchPlan plan;
  plan.exe = in.dayz_folder / kBattleyeLauncher;
  plan.folder = in.dayz_folder;
  plan.steam = in.steam;

  std::vector<std::pair<std::uint64_t, std::string>> titles;
  std::vector<const WantedLink*> distinct;
  for (const auto& m : in.mods) {
    if (std::ranges::any_of(distinct, [&](const WantedLink* d) { return d->id == m.id; })) continue;
    distinct.push_back(&m);
    titles.emplace_back(m.id, m.title);
  }
  const auto names = game_link_names(titles);
  std::vector<std::string> mod_paths;
  for (std::size_t i = 0; i < distinct.size(); ++i) {
    plan.links.push_back(ModLink{names[i], distinct[i]->folder, distinct[i]->id});
    mod_paths.push_back(game_mod_path(*folder_text, names[i]));
  }

  auto& a = plan.args;
  a.emplace_back("0 1 1");
  a.emplace_back("-exe DayZ_x64.exe");
  a.push_back(in_quotes("-name=" + in.name));
  if (!mod_paths.empty()) a.push_back(in_quotes(fmt::format("-mod={}", fmt::join(mod_paths, ";"))));
  if (in.password) a.push_back(in_quotes("-password=" + *in.password));
  if (in.window) a.emplace_back("-window");
  if (in.no_pause) a.emplace_back("-nopause");
  if (const auto extra = trim_space(in.extra); !extra.empty()) {
    a.emplace_back(extra);
    plan.extra = extra;
  }
  a.push_back(fmt::format("-connect={}:{}:{}", in.ip, in.game_port, in.query_port));
  return plan;
}

std::vector<std::string> mask_password_args(const std::vector<std::string>& args) {
  std::vector<std::string> out = args;
  for (auto& a : out)
    if (a.size() >= kPasswordArgPrefix.size() && a.starts_with(kPasswordArgPrefix)) a = kMaskedPasswordArg;
  return out;
}

}  // namespace tarnwick::join
