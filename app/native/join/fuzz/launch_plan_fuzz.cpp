// Fuzz target: the launch checks, the plan and the command that starts it.
// Whatever the extra options, password, address, folder and mod titles, an
// accepted plan never hands the game an unpaired quote, the only options
// Tarnwick sets for each server are the ones it put there itself, once each,
// and the command started hands the game the name and the password whole.
// Link names by title are never empty and always begin with "@".
//
// Input: fields separated by NUL bytes: flags, extra, password, name, ip,
// folder, then mod titles.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "join/game_launcher.hpp"
#include "join/launch_plan.hpp"
#include "join/link_names.hpp"
#include "steam/plain_text.hpp"

namespace {

using tarnwick::join::LaunchInput;

void check(bool ok) {
  if (!ok) std::abort();
}

// Words as the game's command line splits them: at blanks outside quotes.
std::vector<std::string> words(std::string_view line) {
  std::vector<std::string> out(1);
  bool inside = false;
  for (char c : line) {
    if (c == '"') inside = !inside;
    else if (!inside && (c == ' ' || c == '\t')) out.emplace_back();
    else out.back().push_back(c);
  }
  return out;
}

// How often each option that Tarnwick sets for a server occurs.
std::map<std::string, int> server_options(std::string_view line) {
  static const std::array<std::string_view, 6> kSet = {"mod", "exe", "port", "name", "connect", "password"};
  std::map<std::string, int> seen;
  for (const auto& w : words(line)) {
    std::string option = tarnwick::ascii_lowered(std::string_view(w).substr(0, w.find('=')));
    if (option.size() < 2 || (option[0] != '-' && option[0] != '+')) continue;
    option.erase(0, 1);
    for (auto s : kSet)
      if (option == s) ++seen[option];
  }
  return seen;
}

// What would break the command line's one line.
bool has_control(std::string_view s) {
  for (unsigned char c : s)
    if (c < 0x20) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> f;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i)
    if (i == text.size() || text[i] == '\0') {
      f.emplace_back(text.substr(start, i - start));
      start = i + 1;
    }
  f.resize(std::max<std::size_t>(f.size(), 6));
  const unsigned flags = f[0].empty() ? 0 : static_cast<unsigned char>(f[0][0]);

  LaunchInput in;
  in.extra = f[1];
  if (flags & 1) in.password = f[2].empty() ? "p" : f[2];
  // The planner is handed only names that passed DayZ's name rules.
  const bool name_ok = f[3].find_first_of("\"\\") == std::string::npos && !has_control(f[3]) && !f[3].empty();
  in.name = name_ok ? f[3] : "Survivor";
  in.ip = (flags & 2) ? f[4] : "203.0.113.7";
  in.dayz_folder = (flags & 4) ? f[5] : "/home/sam/Steam/steamapps/common/DayZ";
  in.window = flags & 8;
  in.no_pause = flags & 16;
  in.game_port = (flags & 32) ? 0 : 2302;
  in.query_port = 27016;
  for (std::size_t i = 6; i < f.size(); ++i)
    in.mods.push_back({static_cast<std::uint64_t>(i % 4 + 1), "/lib/steamapps/workshop/content/221100/x", f[i]});

  if (tarnwick::join::check_launch_options(in.extra)) {
    check(in.extra.size() <= tarnwick::join::kMaxExtraBytes);
    check(server_options(in.extra).empty());
  }
  auto plan = tarnwick::join::build_launch_plan(in);
  if (!plan) return 0;

  const std::string_view extra = tarnwick::trim_space(in.extra);
  std::string line;
  for (const auto& arg : plan->args) {
    std::size_t quotes = 0;
    for (char c : arg) quotes += c == '"';
    check(quotes % 2 == 0);
    // An element Tarnwick quotes is one quoted piece: its only quotes are its ends.
    if (arg.starts_with('"') && arg != extra) check(quotes == 2 && arg.size() >= 2 && arg.ends_with('"'));
    check(!has_control(arg));
    line += (line.empty() ? "" : " ") + arg;
  }
  auto seen = server_options(line);
  check(seen["exe"] == 1 && seen["name"] == 1 && seen["connect"] == 1 && seen["port"] == 0);
  check(seen["mod"] == (plan->links.empty() ? 0 : 1));
  check(seen["password"] == (in.password ? 1 : 0));
  for (const auto& link : plan->links) {
    check(link.name.starts_with('@'));
    check(link.name.find_first_of("/\\\";") == std::string::npos);
  }
  // What is shown carries the password only as asterisks.
  for (const auto& shown : tarnwick::join::mask_password_args(plan->args))
    if (shown.starts_with("\"-password=")) check(shown == "\"-password=********\"");

  // The command that starts the game: every value whole, under Steam's limit.
  if (auto command = tarnwick::join::game_command(*plan)) {
    const auto& argv = command->argv;
    check(argv.size() >= 6 && argv[0] == "steam" && argv[3] == "-nolauncher");
    std::size_t size = 0;
    for (std::size_t i = 3; i < argv.size(); ++i) size += argv[i].size() + (i > 3 ? 1 : 0);
    check(size < 900);
    check(std::ranges::count(argv, "-name=" + in.name) == 1);
    if (in.password) check(std::ranges::count(argv, "-password=" + *in.password) == 1);
    for (const auto& a : argv)
      if (a.starts_with("-mod=")) check(a.find_first_of(" \t\"") == std::string::npos);
    check(command->shown.find("'-password=********'") != std::string::npos || !in.password);
  }

  // The title rule of the Windows start.
  std::vector<std::pair<std::uint64_t, std::string>> titled;
  for (const auto& m : in.mods) titled.emplace_back(m.id, m.title);
  for (const auto& name : tarnwick::join::link_names(titled)) {
    check(name.size() > 1 && name.starts_with('@'));
    check(name.find_first_of("/\\\";") == std::string::npos);
  }
  return 0;
}
