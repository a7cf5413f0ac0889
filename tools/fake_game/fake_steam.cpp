// steam: a stand-in for the Steam for Linux client's command line, for tests
// that put its folder first on PATH. It does what public reports say the real
// client does with "steam -applaunch 221100 ARGS...": DayZ's own Steam entry
// opens the DayZ Launcher unless "-nolauncher" is among ARGS; a call longer
// than about 930 characters is swallowed and leaves the client deaf to every
// later call until it is restarted; some versions split every argument at
// its spaces. Otherwise the game starts with ARGS unchanged. See README.md.
#include <algorithm>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/env.hpp"
#include "platform/fs.hpp"
#include "platform/home.hpp"
#include "platform/process.hpp"
#include "platform/user_folders.hpp"

namespace {

namespace fs = std::filesystem;

constexpr const char* kLogSetting = "TARNWICK_FAKE_STEAM_LOG";
constexpr const char* kSplitSetting = "TARNWICK_FAKE_STEAM_SPLIT";
constexpr const char* kDayzFolderSetting = "TARNWICK_FAKE_DAYZ_FOLDER";
constexpr const char* kDayzProgramSetting = "TARNWICK_FAKE_DAYZ";
constexpr const char* kFakeDayzName = "tarnwick-fake-dayz";
constexpr const char* kDeafSuffix = ".deaf";
// Reported: a call of 931 characters or more breaks the client.
constexpr std::size_t kLongestCallHeard = 930;

bool is_dir(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// The libraries as Steam knows them: its own folder and the "path" entries of
// its libraryfolders.vdf.
std::vector<fs::path> libraries() {
  std::vector<fs::path> out;
  auto home = platform::home_folder();
  if (!home) return out;
  for (auto root : {".steam/root", ".steam/steam", ".local/share/Steam"}) {
    const fs::path r = *home / root;
    if (!is_dir(r)) continue;
    out.push_back(r);
    auto text = platform::read_file(r / "steamapps/libraryfolders.vdf", 1 << 20);
    if (!text) continue;
    static const std::regex path_line(R"re("path"\s+"((?:[^"\\]|\\.)*)")re", std::regex::icase);
    for (std::sregex_iterator it(text->begin(), text->end(), path_line), end; it != end; ++it)
      out.emplace_back(std::regex_replace((*it)[1].str(), std::regex(R"(\\(.))"), "$1"));
  }
  return out;
}

std::optional<fs::path> dayz_folder() {
  if (auto set = platform::get_env(kDayzFolderSetting); set && !set->empty()) return fs::path(*set);
  for (const auto& lib : libraries()) {
    const fs::path folder = lib / "steamapps/common/DayZ";
    std::error_code ec;
    if (fs::is_regular_file(folder / "DayZ_x64.exe", ec)) return folder;
  }
  return std::nullopt;
}

fs::path fake_dayz_program() {
  if (auto set = platform::get_env(kDayzProgramSetting); set && !set->empty()) return *set;
  auto self = platform::program_path();
  return self ? self->parent_path() / kFakeDayzName : fs::path(kFakeDayzName);
}

std::size_t call_length(const std::vector<std::string>& args) {
  std::size_t n = 0;
  for (const auto& a : args) n += a.size() + 1;
  return n == 0 ? 0 : n - 1;
}

std::vector<std::string> split_at_spaces(const std::vector<std::string>& args) {
  std::vector<std::string> out;
  for (const auto& a : args) {
    std::size_t start = 0;
    while (true) {
      const auto space = a.find(' ', start);
      const std::string piece = a.substr(start, space == std::string::npos ? std::string::npos : space - start);
      if (!piece.empty()) out.push_back(piece);
      if (space == std::string::npos) break;
      start = space + 1;
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  nlohmann::ordered_json record = {{"args", args}};
  std::error_code ec;
  record["cwd"] = fs::current_path(ec).string();
  record["dayz_pid"] = nullptr;

  const auto log = platform::get_env(kLogSetting);
  const std::optional<fs::path> deaf =
      log && !log->empty() ? std::optional<fs::path>(fs::path(*log + kDeafSuffix)) : std::nullopt;

  if (deaf && fs::exists(*deaf, ec)) {
    record["outcome"] = "ignored";
  } else if (call_length(args) > kLongestCallHeard) {
    record["outcome"] = "ignored";
    if (deaf) std::ofstream(*deaf) << "a call of " << call_length(args) << " characters\n";
  } else if (args.size() >= 2 && args[0] == "-applaunch" && args[1] == "221100") {
    std::vector<std::string> game_args(args.begin() + 2, args.end());
    if (auto split = platform::get_env(kSplitSetting); split && *split == "1") game_args = split_at_spaces(game_args);
    if (std::find(game_args.begin(), game_args.end(), "-nolauncher") == game_args.end()) {
      record["outcome"] = "launcher opened";
    } else if (auto folder = dayz_folder()) {
      std::vector<std::string> game{fake_dayz_program().string()};
      game.insert(game.end(), game_args.begin(), game_args.end());
      auto pid = platform::start_detached({game, *folder});
      record["outcome"] = pid ? "game started" : "game not started";
      if (pid) record["dayz_pid"] = *pid;
      else record["error"] = pid.error();
    } else {
      record["outcome"] = "game not started";
      record["error"] = "DayZ isn't installed";
    }
  } else {
    record["outcome"] = "no game";
  }

  if (log && !log->empty()) {
    std::ofstream out(*log, std::ios::app);
    out << record.dump() << "\n";
  }
  return 0;
}
