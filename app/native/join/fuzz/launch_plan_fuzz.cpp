// Fuzz target: the launch checks and the plan. Whatever the extra options,
// password, address, folder and mod titles, an accepted plan never hands the
// game an unpaired quote, and the only options Tarnwick sets for each server
// are the ones it put there itself, once each.
//
// Input: fields separated by NUL bytes: flags, extra, password, name, ip,
// folder, then mod titles.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "join/launch_plan.hpp"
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
  in.name = f[3].find('"') == std::string::npos && !has_control(f[3]) && !f[3].empty() ? f[3] : "Survivor";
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
  return 0;
}
