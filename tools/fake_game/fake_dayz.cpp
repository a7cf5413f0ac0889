// tarnwick-fake-dayz: a stand-in for DayZ_x64.exe running under Proton. Its
// process name is "DayZ_x64.exe", as the game watch reads it. Like the real
// game it never sees an argument list: Proton joins the arguments Steam gave
// into one Windows command line, and the game splits that line again by the
// Windows rules. It writes the line into the head of its log (.rpt), takes
// its name, mods, password and server from the line it split, logs every
// "-mod=" entry that doesn't resolve from the game folder as missing, and
// then follows its script. See README.md.
#include <cctype>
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
#include "platform/proc.hpp"
#include "platform/thread_name.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kScriptSetting = "TARNWICK_FAKE_DAYZ_SCRIPT";
constexpr const char* kRecordSetting = "TARNWICK_FAKE_DAYZ_RECORD";
constexpr const char* kProcessName = "DayZ_x64.exe";
constexpr const char* kRule = "=====================================================================";
constexpr const char* kPrefixLogFolder = "steamapps/compatdata/221100/pfx/drive_c/users/steamuser/AppData/Local/DayZ";
constexpr auto kDefaultRunTime = std::chrono::seconds(30);

// A host path as the game sees it under Proton: the host's root is drive Z:.
std::string windows_path(const fs::path& p) {
  std::string text = "Z:" + p.string();
  for (auto& c : text)
    if (c == '/') c = '\\';
  return text;
}

// One argument as Wine and Proton write it into the command line: wrapped in
// double quotes when it is empty or holds a space, a tab or a double quote;
// a double quote inside becomes \", and the backslashes right before it, or
// before the closing quote, are doubled.
std::string windows_quoted(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') out.append(2 * backslashes + 1, '\\');
    else out.append(backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(2 * backslashes, '\\');
  return out + "\"";
}

// The game's side: the command line split into arguments the way the
// Microsoft C runtime does it. The program's name ends at the next blank, or
// at its closing quote when it begins with one. After it: blanks outside
// quotes separate; 2n backslashes and a quote give n backslashes and a quote
// that opens or closes; 2n+1 give n backslashes and a literal quote; inside
// quotes, two quotes give one literal quote; other backslashes are literal.
std::vector<std::string> parse_command_line(const std::string& line) {
  std::size_t i = 0;
  if (!line.empty() && line[0] == '"') {
    const auto close = line.find('"', 1);
    i = close == std::string::npos ? line.size() : close + 1;
  } else {
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
  }
  std::vector<std::string> args;
  while (true) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) return args;
    std::string arg;
    bool in_quotes = false;
    while (i < line.size()) {
      std::size_t backslashes = 0;
      while (i < line.size() && line[i] == '\\') ++backslashes, ++i;
      if (i < line.size() && line[i] == '"') {
        arg.append(backslashes / 2, '\\');
        if (backslashes % 2 == 1) {
          arg += '"';
          ++i;
        } else if (in_quotes && i + 1 < line.size() && line[i + 1] == '"') {
          arg += '"';
          i += 2;
        } else {
          in_quotes = !in_quotes;
          ++i;
        }
        continue;
      }
      arg.append(backslashes, '\\');
      if (i >= line.size() || (!in_quotes && (line[i] == ' ' || line[i] == '\t'))) break;
      arg += line[i++];
    }
    args.push_back(arg);
  }
}

bool starts_with_ignoring_case(const std::string& s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

// What the game took from its command line. An option given twice counts
// the first time.
struct Parameters {
  std::optional<std::string> name, mod, password, connect;
};

Parameters parameters_of(const std::vector<std::string>& args) {
  Parameters p;
  const std::pair<std::string_view, std::optional<std::string>*> options[] = {
      {"-name=", &p.name}, {"-mod=", &p.mod}, {"-password=", &p.password}, {"-connect=", &p.connect}};
  for (const auto& a : args)
    for (const auto& [option, value] : options)
      if (!*value && starts_with_ignoring_case(a, option)) *value = a.substr(option.size());
  return p;
}

std::vector<std::string> mod_entries(const std::optional<std::string>& value) {
  std::vector<std::string> out;
  if (!value) return out;
  std::size_t start = 0;
  while (true) {
    const auto semi = value->find(';', start);
    std::string entry = value->substr(start, semi == std::string::npos ? std::string::npos : semi - start);
    if (!entry.empty()) out.push_back(entry);
    if (semi == std::string::npos) return out;
    start = semi + 1;
  }
}

// A "-mod=" entry as the game finds it: relative to its own folder, or a
// path on drive Z:. Other drives and network paths don't lead anywhere here.
bool mod_folder_exists(const std::string& entry, const fs::path& game_folder) {
  std::string path = entry;
  for (auto& c : path)
    if (c == '\\') c = '/';
  fs::path where;
  if (path.size() >= 2 && path[1] == ':') {
    if (path[0] != 'Z' && path[0] != 'z') return false;
    where = fs::path("/") / path.substr(2);
  } else if (path.starts_with("/")) {
    return false;
  } else {
    where = game_folder / path;
  }
  std::error_code ec;
  return fs::is_directory(where, ec);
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

// The server the game heads for, taken apart for the script's lines.
struct Address {
  std::string connect, ip, game_port, query_port;
};

Address address_from(const std::optional<std::string>& connect) {
  Address a;
  a.connect = connect.value_or("");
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

struct Game {
  std::string exe;           // the program's path as the game sees it
  std::string command_line;  // as Proton built it
  std::vector<std::string> parsed;
  Parameters parameters;
  std::vector<std::string> mods, missing_mods;
};

void write_head(Log& log, const Game& game) {
  log.line(kRule);
  log.line("== " + game.exe);
  log.line("== " + game.command_line);
  log.line(kRule);
  log.line("Exe timestamp: 2024/11/20 10:31:07");
  log.line("Current time:  " + stamp("%Y/%m/%d %H:%M:%S"));
  log.line("");
  log.line("Version 1.26.158593");
  for (const auto& entry : game.missing_mods)
    log.line(stamp("%H:%M:%S") + " Missing mod " + entry + ": no such folder");
}

void write_record(const Game& game, const std::vector<std::string>& argv) {
  const auto path = platform::get_env(kRecordSetting);
  if (!path || path->empty()) return;
  const auto or_null = [](const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); };
  const json record = {{"pid", platform::current_process_id()},
                       {"argv", argv},
                       {"commandLine", game.command_line},
                       {"parsed", game.parsed},
                       {"name", or_null(game.parameters.name)},
                       {"mods", game.mods},
                       {"password", or_null(game.parameters.password)},
                       {"connect", or_null(game.parameters.connect)},
                       {"missingMods", game.missing_mods}};
  std::ofstream(*path, std::ios::app) << record.dump() << "\n" << std::flush;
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

  Game game;
  game.exe = windows_path(game_folder / kProcessName);
  game.command_line = windows_quoted(game.exe);
  for (const auto& a : args) game.command_line += " " + windows_quoted(a);
  game.parsed = parse_command_line(game.command_line);
  game.parameters = parameters_of(game.parsed);
  game.mods = mod_entries(game.parameters.mod);
  for (const auto& entry : game.mods)
    if (!mod_folder_exists(entry, game_folder)) game.missing_mods.push_back(entry);
  write_record(game, args);

  const fs::path folder = log_folder(game_folder);
  fs::create_directories(folder, ec);
  Log log(new_log_path(folder));
  const Address address = address_from(game.parameters.connect);

  const json script = read_script();
  if (script.value("head", true)) write_head(log, game);
  if (!script.contains("steps")) {
    std::this_thread::sleep_for(kDefaultRunTime);
    return 0;
  }
  for (const auto& step : script["steps"]) {
    if (step.contains("line")) log.line(fill(step["line"].get<std::string>(), address));
    if (step.value("head", false)) write_head(log, game);
    if (step.contains("sleep_ms")) std::this_thread::sleep_for(std::chrono::milliseconds(step["sleep_ms"].get<int>()));
    if (step.contains("exit")) return step["exit"].get<int>();
  }
  return 0;
}
