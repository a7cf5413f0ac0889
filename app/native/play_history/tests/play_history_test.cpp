#include "play_history/play_history.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "fake_home/fake_home.hpp"
#include "platform/fs.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tarnwick::play_history;
using namespace std::chrono_literals;
using tarnwick::fake::TempDir;
using tarnwick::fake::write_file;

constexpr std::int64_t kDay = 86'400;

std::string rpt(std::string_view mods, std::optional<std::string_view> connect) {
  std::string line = R"(== "Z:\games\DayZ\DayZ_x64.exe")";
  if (!mods.empty()) line += fmt::format(" \"-mod={}\"", mods);
  if (connect) line += fmt::format(" -connect={}", *connect);
  return fmt::format("{0}\r\n== Z:\\games\\DayZ\\DayZ_x64.exe\r\n{1} -nopause\r\n{0}\r\nVersion: 1.26\r\n",
                     std::string(69, '='), line);
}

void set_time(const fs::path& p, std::int64_t seconds) {
  fs::last_write_time(p, std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(seconds))));
}

struct Logs {
  TempDir dir;
  fs::path folder = dir.path() / "DayZ";
  fs::path cache = dir.path() / "cache" / "rpt-history.json";
  std::shared_ptr<std::vector<std::string>> reads = std::make_shared<std::vector<std::string>>();
  LogAccess access;
  NamesMap names{{"cf", 1559212036}};

  Logs() {
    fs::create_directories(folder);
    access.read_head = [r = reads](const fs::path& p) {
      r->push_back(p.filename().string());
      return LogAccess::read_log_head(p);
    };
  }
  fs::path log(std::string_view name, std::string_view mods, std::optional<std::string_view> connect, std::int64_t at) {
    const fs::path p = folder / name;
    write_file(p, rpt(mods, connect));
    set_time(p, at);
    return p;
  }
  ModsHistory read() { return scan_rpt_history(folder, cache, names, access); }
};

TEST(ScanRptHistory, EveryLogIsReadOnceUntilItChangesAndGoneLogsAreForgotten) {
  Logs l;
  l.log("DayZ_x64_2026-01-01.RPT", "@CF;@3100000001", "203.0.113.7:2302:27016", 1'700'000'000);
  l.log("b.rpt", "@CF", std::nullopt, 1'700'000'100);
  l.log("c.rpt", "", "203.0.113.9", 1'700'000'050);
  write_file(l.folder / "notes.txt", rpt("@CF", "203.0.113.1"));
  fs::create_directories(l.folder / "folder.rpt");  // counts, reads as nothing

  const ModsHistory first = l.read();
  EXPECT_EQ(first.sessions, 4u);
  EXPECT_EQ(l.reads->size(), 4u);
  EXPECT_EQ(first.mods, (std::vector<ModLastUse>{{1559212036, 1'700'000'100'000}, {3100000001, 1'700'000'000'000}}));
  EXPECT_EQ(first.servers, (std::vector<PlayedServer>{{"203.0.113.9:2302", 1'700'000'050'000, {}},
                                                      {"203.0.113.7:2302", 1'700'000'000'000, {1559212036, 3100000001}}}));
  ASSERT_TRUE(first.since);
  const auto cached = parse_rpt_cache(*platform::read_file(l.cache));
  ASSERT_TRUE(cached);
  EXPECT_EQ(cached->size(), 4u);
  EXPECT_EQ(cached->at("b.rpt").head.mods, std::vector<std::string>{"@CF"});
  EXPECT_EQ(cached->at("b.rpt").mtime, 1'700'000'100'000u);

  // Unchanged logs are not opened and the cache file is not written.
  set_time(l.cache, 1'600'000'000);
  EXPECT_EQ(l.read(), first);
  EXPECT_EQ(l.reads->size(), 4u);
  EXPECT_EQ(fs::last_write_time(l.cache), std::chrono::file_clock::from_sys(std::chrono::sys_seconds(1'600'000'000s)));

  // A touched log is read again; the file is rewritten in place.
  struct stat before {};
  ::stat(l.cache.c_str(), &before);
  set_time(l.folder / "b.rpt", 1'700'000'200);
  EXPECT_EQ(l.read().mods.front(), (ModLastUse{1559212036, 1'700'000'200'000}));
  ASSERT_EQ(l.reads->size(), 5u);
  EXPECT_EQ(l.reads->back(), "b.rpt");
  struct stat after {};
  ::stat(l.cache.c_str(), &after);
  EXPECT_EQ(before.st_ino, after.st_ino);

  fs::remove(l.folder / "c.rpt");
  const ModsHistory third = l.read();
  EXPECT_EQ(third.sessions, 3u);
  EXPECT_FALSE(parse_rpt_cache(*platform::read_file(l.cache))->contains("c.rpt"));
}

TEST(ScanRptHistory, TheNewestLogOfAServerGivesItsModsAndEachModKeepsItsOwnLastUse) {
  Logs l;
  l.names.emplace("old only", 7000001);
  l.log("old.rpt", "@CF;@Old Only", "203.0.113.7:2302", 1'700'000'000);
  l.log("new.rpt", "@CF;@CF;@3100000001", "203.0.113.7", 1'700'000'500);
  const ModsHistory h = l.read();
  ASSERT_EQ(h.servers.size(), 1u);
  EXPECT_EQ(h.servers[0], (PlayedServer{"203.0.113.7:2302", 1'700'000'500'000, {1559212036, 3100000001}}));
  EXPECT_EQ(h.mods, (std::vector<ModLastUse>{{1559212036, 1'700'000'500'000},
                                             {3100000001, 1'700'000'500'000},
                                             {7000001, 1'700'000'000'000}}));
  EXPECT_EQ(h.since, 1'700'000'000'000u);
}

TEST(ScanRptHistory, OnlyThe200NewestServersAreAnswered) {
  Logs l;
  for (int i = 0; i < 250; ++i)
    l.log(fmt::format("{:03}.rpt", i), "", fmt::format("198.51.100.{}:{}", i % 250, 2302 + i), 1'700'000'000 + i * kDay);
  const ModsHistory h = l.read();
  ASSERT_EQ(h.servers.size(), 200u);
  EXPECT_EQ(h.servers.front().addr, "198.51.100.249:2551");
  EXPECT_EQ(h.servers.back().addr, "198.51.100.50:2352");
  EXPECT_EQ(h.sessions, 250u);
}

TEST(ScanRptHistory, ACacheFileThatDoesNotParseIsRebuilt) {
  Logs l;
  l.log("a.rpt", "@CF", std::nullopt, 1'700'000'000);
  write_file(l.cache, R"({"a.rpt": {"mtime": 1700000000000, "len": "x", "head": {"mods": []}}})");
  EXPECT_EQ(l.read().mods.size(), 1u);
  EXPECT_EQ(l.reads->size(), 1u);
  EXPECT_TRUE(parse_rpt_cache(*platform::read_file(l.cache)));
}

TEST(ParseRptCache, AllKeysButConnectAreRequired) {
  EXPECT_EQ(parse_rpt_cache(R"({"a.rpt":{"mtime":1,"len":2,"head":{"mods":["@A"]}}})")->at("a.rpt"),
            (CachedRpt{1, 2, {{"@A"}, std::nullopt}}));
  EXPECT_EQ(parse_rpt_cache(R"({"a":{"mtime":1,"len":2,"head":{"mods":[],"connect":"h:1"}}})")->at("a").head.connect, "h:1");
  for (std::string_view bad : {R"([])", R"({"a":{"len":2,"head":{"mods":[]}}})", R"({"a":{"mtime":-1,"len":2,"head":{"mods":[]}}})",
                               R"({"a":{"mtime":1,"len":2,"head":{"mods":[1]}}})", R"({"a":{"mtime":1,"len":2}})",
                               R"({"a":{"mtime":1.5,"len":2,"head":{"mods":[]}}})", R"({"a":{"mtime":1,"len":2,"head":{"mods":[],"connect":5}}})",
                               "{"})
    EXPECT_FALSE(parse_rpt_cache(bad)) << bad;
  const RptCache cache{{"x.rpt", CachedRpt{5, 6, {{"@A", "B"}, "h:2302"}}}, {"y.rpt", CachedRpt{}}};
  EXPECT_EQ(parse_rpt_cache(rpt_cache_text(cache)), cache);
}

TEST(ReadModsHistory, AnswersFromMemoryFor60SecondsAndNamesModsFromTheScan) {
  Logs l;
  auto clock = std::make_shared<tarnwick::mods::MonoClock::time_point>(tarnwick::mods::MonoClock::time_point{} + 100h);
  tarnwick::mods::ModsState state{nullptr};
  state.set_clocks([clock] { return *clock; }, [] { return std::uint64_t{0}; });
  state.scan_cache["/library/steamapps/workshop/content/221100/3100000009"] = {.id = 3100000009,
                                                                             .name = "Named In Scan"};
  l.log("a.rpt", "@named in scan", "203.0.113.7", 1'700'000'000);
  const ModsHistory first = read_mods_history(state, l.folder, l.cache, {}, l.access);
  EXPECT_EQ(first.mods, (std::vector<ModLastUse>{{3100000009, 1'700'000'000'000}}));

  l.log("b.rpt", "", "203.0.113.8", 1'700'000'100);
  *clock += 30s;
  EXPECT_EQ(read_mods_history(state, l.folder, l.cache, {}, l.access), first);
  *clock += 30s;
  EXPECT_EQ(read_mods_history(state, l.folder, l.cache, {}, l.access).sessions, 2u);
}

TEST(ReadModsHistory, WithoutAScanNamesComeFromTheModsOwnFilesFirstLibraryFirst) {
  Logs l;
  tarnwick::mods::ModsState state{nullptr};
  const fs::path a = l.dir.path() / "a", b = l.dir.path() / "b";
  write_file(a / "steamapps/workshop/content/221100/11/mod.cpp", "name = \"Shared\";\n");
  write_file(b / "steamapps/workshop/content/221100/22/mod.cpp", "name = \"SHARED\";\n");
  write_file(b / "steamapps/workshop/content/221100/33/meta.cpp", "name = \"Only B\";\n");
  l.log("a.rpt", "@shared;@Only B", std::nullopt, 1'700'000'000);
  const fs::path libs[] = {a, b};
  const ModsHistory h = read_mods_history(state, l.folder, l.cache, libs, l.access);
  EXPECT_EQ(h.mods, (std::vector<ModLastUse>{{11, 1'700'000'000'000}, {33, 1'700'000'000'000}}));
}

TEST(ReadModsHistory, NoLogFolderGivesTheEmptyHistoryAndLeavesTheCacheFile) {
  Logs l;
  tarnwick::mods::ModsState state{nullptr};
  const ModsHistory h = read_mods_history(state, std::nullopt, l.cache, {}, l.access);
  EXPECT_EQ(h, ModsHistory{});
  EXPECT_EQ(to_json(h).dump(), R"({"mods":[],"servers":[],"sessions":0,"since":null})");
  EXPECT_FALSE(fs::exists(l.cache));
}

}  // namespace
