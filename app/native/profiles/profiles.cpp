/*
 * Finds the DayZ profiles under the documents folder, merges the files that belong to one profile
 * and turns the result into JSON. The main folder and the other profile folders give one sorted
 * list. The private names and the player name are both worked out from that list, so the scan has
 * to come first. Last, a player name that matches a private name is dropped. File system errors
 * during a scan end it early or leave a time absent.
 */
#include "profiles/profiles.hpp"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "game_window/game_window.hpp"
#include "steam/plain_text.hpp"
#include "steam/steam_detect.hpp"
#include "platform/text.hpp"

namespace tarnwick {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kOtherProfiles = "DayZ Other Profiles";

// The search resumes after the inserted text, so a replacement is never replaced again. `from`
// must not be empty: an empty match is found at every position and the loop would not end.
std::string replace_all(std::string s, std::string_view from, std::string_view to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

std::optional<std::uint64_t> modified_ms(const fs::directory_entry& e) {
  std::error_code ec;
  auto t = e.last_write_time(ec);
  if (ec) return std::nullopt;
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::file_clock::to_sys(t).time_since_epoch())
                .count();
  // A file dated before 1970 counts as having no time, since a negative count would turn into a
  // huge unsigned number.
  if (ms < 0) return std::nullopt;
  return static_cast<std::uint64_t>(ms);
}

bool is_real_dir(const fs::directory_entry& e) {
  std::error_code ec;
  // This is the status of the entry itself, so a symbolic link is refused even when it points at a
  // folder.
  auto st = e.symlink_status(ec);
  return !ec && fs::is_directory(st);
}

bool is_real_file(const fs::directory_entry& e) {
  std::error_code ec;
  auto st = e.symlink_status(ec);
  return !ec && fs::is_regular_file(st);
}

// The pointer goes into `list` and is good only until the vector grows.
std::optional<DayzProfile*> find_by_name(std::vector<DayzProfile>& list, std::string_view name) {
  for (auto& p : list)
    if (ascii_iequals(p.name, name)) return &p;
  return std::nullopt;
}

nlohmann::ordered_json or_null(const std::optional<std::string>& v) {
  return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
}

}  // namespace

nlohmann::ordered_json to_json(const DayzProfiles& p) {
  nlohmann::ordered_json profiles = nlohmann::ordered_json::array();
  for (const auto& d : p.profiles)
    profiles.push_back({{"name", d.name},
                        {"lastUsed", d.last_used ? nlohmann::ordered_json(*d.last_used)
                                                 : nlohmann::ordered_json(nullptr)},
                        {"main", d.main}});
  return {{"profiles", std::move(profiles)},
          {"folder", or_null(p.folder)},
          {"playerName", or_null(p.player_name)},
          {"privateNames", p.private_names}};
}

std::vector<DayzProfile> scan_profile_folder(const fs::path& folder) {
  std::vector<DayzProfile> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    if (!is_real_file(*it)) continue;
    auto name = profile_name_from_file(platform::to_utf8_lossy(it->path().filename().native()));
    if (!name) continue;
    std::string spaced = replace_all(std::move(*name), "%20", " ");
    auto time = modified_ms(*it);
    // Several files can belong to one profile: the first spelling met is kept and the newest time
    // wins. File times of 1000 s and 2000 s give 2000000; a file without a time changes nothing.
    if (auto known = find_by_name(out, spaced)) {
      auto& t = (*known)->last_used;
      if (time && (!t || *time > *t)) t = time;
    } else {
      out.push_back({std::move(spaced), time, false});
    }
  }
  return out;
}

std::vector<DayzProfile> scan_profiles(const fs::path& documents) {
  std::vector<DayzProfile> list;
  for (auto& p : scan_profile_folder(documents / "DayZ")) {
    p.main = true;
    list.push_back(std::move(p));
  }
  std::error_code ec;
  fs::directory_iterator it(documents / kOtherProfiles, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    if (!is_real_dir(*it)) continue;
    // A name already listed is skipped whole, time included, so a main profile wins over its
    // namesake here, and among the other folders the first one met wins.
    for (auto& p : scan_profile_folder(it->path()))
      if (!find_by_name(list, p.name)) list.push_back(std::move(p));
  }
  std::ranges::sort(list, [](const DayzProfile& a, const DayzProfile& b) {
    if (a.main != b.main) return a.main;
    // Whether a time exists is compared first, so the next line can read b's time whenever a has
    // one.
    if (a.last_used.has_value() != b.last_used.has_value()) return a.last_used.has_value();
    if (a.last_used && *a.last_used != *b.last_used) return *a.last_used > *b.last_used;
    return a.name < b.name;
  });
  return list;
}

std::optional<std::string> read_player_name(const fs::path& main_folder,
                                            std::span<const DayzProfile> profiles) {
  // The list has to be sorted already, as the first main profile is taken for the newest. If its
  // settings file can't be read, no older profile is tried.
  auto main = std::ranges::find_if(profiles, [](const DayzProfile& p) { return p.main; });
  if (main == profiles.end()) return std::nullopt;
  auto text = read_utf8_file(main_folder / (replace_all(main->name, " ", "%20") + std::string(kSettingsEnding)));
  if (!text) return std::nullopt;
  return player_name_from_settings(*text);
}

std::vector<std::string> private_names(const LocalSystem& sys, std::span<const DayzProfile> profiles) {
  std::vector<std::string> candidates;
  if (sys.home) {
    // `filename()` of "/home/bob/" is empty, so trailing slashes go first; a lone "/" stays and is
    // turned down below.
    std::string_view home = sys.home->native();
    while (home.size() > 1 && home.ends_with('/')) home.remove_suffix(1);
    auto last = fs::path(home).filename();
    if (!last.empty() && last != "/") candidates.push_back(platform::to_utf8_lossy(last.native()));
  }
  if (sys.user_name && platform::is_valid_utf8(*sys.user_name)) candidates.push_back(*sys.user_name);
  for (const auto& p : profiles)
    if (p.main) candidates.push_back(p.name);

  std::vector<std::string> out;
  for (const auto& c : candidates) {
    auto t = trim_space(c);
    if (t.empty()) continue;
    if (std::ranges::any_of(out, [&](const std::string& o) { return ascii_iequals(o, t); })) continue;
    out.emplace_back(t);
  }
  return out;
}

bool is_private_name(std::string_view name, std::span<const std::string> names) {
  auto t = trim_space(name);
  return std::ranges::any_of(names, [&](const std::string& p) { return ascii_iequals(trim_space(p), t); });
}

DayzProfiles read_dayz_profiles(const LocalSystem& sys) {
  DayzProfiles out;
  auto docs = documents_folder(sys);
  // Without a documents folder even the private names stay empty, though the home folder and login
  // name may be known.
  if (!docs) return out;
  const fs::path main_folder = *docs / "DayZ";
  out.profiles = scan_profiles(*docs);
  out.private_names = private_names(sys, out.profiles);
  out.player_name = read_player_name(main_folder, out.profiles);
  if (out.player_name && is_private_name(*out.player_name, out.private_names)) out.player_name.reset();
  out.folder = platform::to_utf8_lossy(main_folder.native());
  return out;
}
DayzProfiles read_dayz_profiles() { return read_dayz_profiles(local_system()); }

nlohmann::ordered_json dayz_profiles() { return to_json(read_dayz_profiles()); }

}  // namespace tarnwick
