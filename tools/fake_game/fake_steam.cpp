// steam: a stand-in for the Steam client's command line, for tests that put
// its folder first on PATH. It records every start and, for
// "-applaunch 221100 ARGS...", starts the fake DayZ with ARGS, detached, in
// the DayZ folder, as Steam starts the game. See README.md.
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
constexpr const char* kDayzFolderSetting = "TARNWICK_FAKE_DAYZ_FOLDER";
constexpr const char* kDayzProgramSetting = "TARNWICK_FAKE_DAYZ";
constexpr const char* kFakeDayzName = "tarnwick-fake-dayz";

bool is_dir(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// The libraries as Steam knows them: its own folder and the "path" entries of
// its libraryfolders.vdf. Read independently of the application's reader.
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

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  nlohmann::ordered_json record = {{"args", args}};
  std::error_code ec;
  record["cwd"] = fs::current_path(ec).string();
  record["dayz_pid"] = nullptr;

  if (args.size() >= 2 && args[0] == "-applaunch" && args[1] == "221100") {
    if (auto folder = dayz_folder()) {
      std::vector<std::string> game{fake_dayz_program().string()};
      game.insert(game.end(), args.begin() + 2, args.end());
      auto pid = platform::start_detached({game, *folder});
      if (pid) record["dayz_pid"] = *pid;
      else record["error"] = pid.error();
    } else {
      record["error"] = "DayZ isn't installed";
    }
  }

  if (auto log = platform::get_env(kLogSetting); log && !log->empty()) {
    std::ofstream out(*log, std::ios::app);
    out << record.dump() << "\n";
  }
  return 0;
}
