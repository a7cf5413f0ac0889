// tarnwick-fake-dayz: a stand-in for DayZ_x64.exe. Its process name is
// "DayZ_x64.exe", as the game watch reads it, and it writes a DayZ log
// (.rpt) into DayZ's log folder: the head with the command line it was given,
// then what a script says. See README.md.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/env.hpp"
#include "platform/fs.hpp"
#include "platform/thread_name.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kScriptSetting = "TARNWICK_FAKE_DAYZ_SCRIPT";
constexpr const char* kProcessName = "DayZ_x64.exe";
constexpr const char* kRule = "=====================================================================";
constexpr const char* kPrefixLogFolder = "steamapps/compatdata/221100/pfx/drive_c/users/steamuser/AppData/Local/DayZ";
constexpr auto kDefaultRunTime = std::chrono::seconds(30);

// A host path as the game sees it under Proton.
std::string windows_path(const fs::path& p) {
  std::string text = "Z:" + p.string();
  for (auto& c : text)
    if (c == '/') c = '\\';
  return text;
}

// Local time, as DayZ names its logs; the program has one thread.
std::string stamp(const char* format) {
  const std::time_t t = std::time(nullptr);
  char buf[64];
  std::strftime(buf, sizeof buf, format, std::localtime(&t));
  return buf;
}

// $LOCALAPPDATA/DayZ when that folder exists; else the log folder inside the
// Proton prefix of the library that holds the game (the working folder is
// <library>/steamapps/common/DayZ).
fs::path log_folder(const fs::path& game_folder) {
  if (auto local = platform::get_env("LOCALAPPDATA"); local && !local->empty()) {
    std::error_code ec;
    if (fs::is_directory(fs::path(*local) / "DayZ", ec)) return fs::path(*local) / "DayZ";
  }
  return game_folder.parent_path().parent_path().parent_path() / kPrefixLogFolder;
}

fs::path new_log_path(const fs::path& folder) {
  const std::string base = "DayZ_x64_" + stamp("%Y-%m-%d_%H-%M-%S");
  fs::path p = folder / (base + ".rpt");
  for (int n = 2; fs::exists(p); ++n) p = folder / fmt::format("{}_{}.rpt", base, n);
  return p;
}

struct Address {
  std::string connect, ip, game_port, query_port;
};

Address address_from(const std::vector<std::string>& args) {
  Address a;
  for (const auto& arg : args)
    if (arg.starts_with("-connect=")) a.connect = arg.substr(9);
  const auto first = a.connect.find(':');
  a.ip = a.connect.substr(0, first);
  if (first != std::string::npos) {
    const auto second = a.connect.find(':', first + 1);
    a.game_port = a.connect.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    if (second != std::string::npos) a.query_port = a.connect.substr(second + 1);
  }
  return a;
}

std::string fill(std::string text, const Address& a) {
  const std::pair<std::string, std::string> fields[] = {{"{connect}", a.connect},
                                                        {"{ip}", a.ip},
                                                        {"{gamePort}", a.game_port},
                                                        {"{queryPort}", a.query_port},
                                                        {"{time}", stamp("%H:%M:%S")}};
  for (const auto& [key, value] : fields)
    for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
      text.replace(at, key.size(), value);
  return text;
}

class Log {
 public:
  explicit Log(const fs::path& path) : out_(path, std::ios::binary) {}
  void line(const std::string& text) { out_ << text << "\r\n" << std::flush; }

 private:
  std::ofstream out_;
};

void write_head(Log& log, const fs::path& game_folder, const std::vector<std::string>& args) {
  const std::string exe = windows_path(game_folder / kProcessName);
  std::string command = "\"" + exe + "\"";
  for (const auto& a : args) command += " " + a;
  log.line(kRule);
  log.line("== " + exe);
  log.line("== " + command);
  log.line(kRule);
  log.line("Exe timestamp: 2024/11/20 10:31:07");
  log.line("Current time:  " + stamp("%Y/%m/%d %H:%M:%S"));
  log.line("");
  log.line("Version 1.26.158593");
}

json read_script() {
  auto path = platform::get_env(kScriptSetting);
  if (!path || path->empty()) return json::object();
  auto text = platform::read_file(*path, 1 << 20);
  json script = text ? json::parse(*text, nullptr, false) : json();
  if (!script.is_object()) {
    std::fprintf(stderr, "tarnwick-fake-dayz: the script %s is not a JSON object\n", path->c_str());
    std::exit(2);
  }
  return script;
}

}  // namespace

int main(int argc, char** argv) {
  // The main thread's name is the process name that /proc/<pid>/stat shows.
  platform::set_current_thread_name(kProcessName);
  const std::vector<std::string> args(argv + 1, argv + argc);
  std::error_code ec;
  const fs::path game_folder = fs::current_path(ec);
  const fs::path folder = log_folder(game_folder);
  fs::create_directories(folder, ec);
  Log log(new_log_path(folder));
  const Address address = address_from(args);

  const json script = read_script();
  if (script.value("head", true)) write_head(log, game_folder, args);
  if (!script.contains("steps")) {
    std::this_thread::sleep_for(kDefaultRunTime);
    return 0;
  }
  for (const auto& step : script["steps"]) {
    if (step.contains("line")) log.line(fill(step["line"].get<std::string>(), address));
    if (step.value("head", false)) write_head(log, game_folder, args);
    if (step.contains("sleep_ms")) std::this_thread::sleep_for(std::chrono::milliseconds(step["sleep_ms"].get<int>()));
    if (step.contains("exit")) return step["exit"].get<int>();
  }
  return 0;
}
