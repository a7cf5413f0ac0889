// steam: a stand-in for the Steam for Linux client's command line, for tests
// that put its folder first on PATH. It does what public reports say the real
// client does with "steam -applaunch 221100 ARGS...": DayZ's own Steam entry
// opens the DayZ Launcher unless "-nolauncher" is among ARGS; a call longer
// than about 930 characters is swallowed and leaves the client deaf to every
// later call until it is restarted; some versions split every argument at
// its spaces. Otherwise the game starts with ARGS unchanged. On a home where
// Steam never started, a call first sets Steam up and starts its client, as
// the launcher of the distribution's package does. See README.md.
#include <algorithm>
#include <chrono>
#include <expected>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake_home/fake_home.hpp"
#include "platform/env.hpp"
#include "platform/fs.hpp"
#include "platform/home.hpp"
#include "platform/proc.hpp"
#include "platform/process.hpp"
#include "platform/user_folders.hpp"

namespace {

namespace fs = std::filesystem;

constexpr const char* kLogSetting = "TARNWICK_FAKE_STEAM_LOG";
constexpr const char* kSplitSetting = "TARNWICK_FAKE_STEAM_SPLIT";
constexpr const char* kDayzFolderSetting = "TARNWICK_FAKE_DAYZ_FOLDER";
constexpr const char* kDayzProgramSetting = "TARNWICK_FAKE_DAYZ";
constexpr const char* kFakeDayzName = "tarnwick-fake-dayz";
constexpr const char* kUpdatedSetting = "TARNWICK_FAKE_STEAM_UPDATED";
// How the launcher starts the client it set up: this program again, under
// the client's name, with this first argument (no call to Steam has it).
constexpr std::string_view kClientArgument = "--tarnwick-fake-client";
// Where the launcher sets Steam up on its first start.
constexpr const char* kSteamFolderInHome = ".local/share/Steam";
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

// The first start's client: once Steam has set itself up (the file named by
// TARNWICK_FAKE_STEAM_UPDATED exists, or at once without it) it records its
// pid in ~/.steam/registry.vdf, no account signed in yet, and runs until it
// is ended.
[[noreturn]] void run_client() {
  if (auto updated = platform::get_env(kUpdatedSetting); updated && !updated->empty()) {
    std::error_code ec;
    while (!fs::exists(*updated, ec)) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (auto home = platform::home_folder())
    tarnwick::fake::FakeHome(*home).write_registry(platform::current_process_id(), std::nullopt);
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

// Steam's first start on this home, when it never ran here: the launcher
// unpacks Steam into ~/.local/share/Steam ("Setting up Steam content in
// ...", ValveSoftware/steam-for-linux #1749), links ~/.steam/root and
// ~/.steam/steam to it (#2232) and starts the client, which records itself in
// ~/.steam/registry.vdf (#1890). Answers the client's pid, or nothing when
// Steam had started before.
std::optional<std::expected<std::uint32_t, std::string>> first_start() {
  const auto home = platform::home_folder();
  std::error_code ec;
  if (!home || fs::exists(*home / kSteamFolderInHome, ec)) return std::nullopt;
  tarnwick::fake::FakeHome(*home).install_steam();
  auto self = platform::program_path();
  if (!self) return std::unexpected(self.error());
  return platform::start_detached({{self->string(), std::string(kClientArgument)}, {}});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && argv[1] == kClientArgument) run_client();
  const std::vector<std::string> args(argv + 1, argv + argc);
  nlohmann::ordered_json record = {{"args", args}};
  std::error_code ec;
  record["cwd"] = fs::current_path(ec).string();
  record["dayz_pid"] = nullptr;

  if (auto client = first_start()) {
    if (*client) record["client_pid"] = **client;
    else record["error"] = client->error();
  }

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
