#include "shell/dispatch.hpp"

#include <gtest/gtest.h>

#include <set>

#include "game_window/game_window.hpp"
#include "join/launch.hpp"
#include "join/mod_download.hpp"
#include "mods/mod_folders.hpp"
#include "platform/desktop/credentials.hpp"
#include "platform/tests/scratch_dir.hpp"
#include "testing/home_variable.hpp"
#include "mod_removal/mod_removal.hpp"
#include "testing/test_app.hpp"
#include "platform/fs.hpp"

namespace tarnwick {
namespace {

using platform::testing::ScratchDir;
using testing::TestApp;
using Result = std::pair<std::string, std::string>;

Result value(const std::string& json) { return {"value", json}; }
Result error(const std::string& text) { return {"error", text}; }

TEST(CommandTable, HoldsTheFiftySevenCommandsOnceEach) {
  const auto& table = command_table();
  std::set<std::string_view> names;
  int sync = 0, async = 0, blocking = 0;
  for (const auto& c : table) {
    EXPECT_TRUE(names.insert(c.name).second) << c.name;
    EXPECT_GE(c.name.size(), 7u) << c.name;
    EXPECT_LE(c.name.size(), 20u) << c.name;
    (c.runs == Runs::kSync ? sync : c.runs == Runs::kAsync ? async : blocking)++;
  }
  EXPECT_EQ(table.size(), 57u);
  EXPECT_EQ(sync, 25);
  EXPECT_EQ(async, 3);
  EXPECT_EQ(blocking, 29);
}

TEST(Dispatch, UnknownNamesAreLeftToTheShell) {
  TestApp t;
  for (const char* name : {"nope", "Open_link", "OPEN_LINK", " open_link", "open_link ", ""})
    EXPECT_EQ(t.call(name).first, "unknown") << name;
}

TEST(Dispatch, EveryCommandAnswersWithWellFormedArguments) {
  // One valid argument object per argument key that any command reads. The
  // live commands must send nothing: a documentation address as the server
  // key and an address nobody could type.
  const std::string args = R"({
    "level":"info","msg":"m","base":null,"url":"http://x","which":"snapshot","body":"{}",
    "tick":null,"text":"no such_host","ip":"1.2.3.4","gamePort":2302,"since":0,
    "req":{"key":"1.2.3.4:2303","ip":"1.2.3.4","gamePort":2302,"mods":[],"options":{"window":false,"noPause":false},
           "message":"m","page":"p"},
    "ids":[1],"servers":["1.2.3.4:2303"],"name":"probe","keys":[],"forced":false,"key":"192.0.2.10:2303",
    "mods":[{"id":1}],"password":"p","id":1,"web":false,"fresh":null,"width":1280,"height":720,"force":false})";
  // The game commands read the home: an empty one, so nothing real is touched.
  ScratchDir home;
  tarnwick::testing::HomeVariable home_variable(home.path);
  TestApp t;
  for (const auto& c : command_table()) {
    if (c.name == "dev_log") continue;  // writes a file; covered below
    // Ends every DayZ process it finds; tried beside a fake game in tests/game_process.
    if (c.name == "close_game") continue;
    // Would write to the user's keyring; tried in a private session in join's session tests.
    if (c.name == "password_save") continue;
    // Hand links to the desktop and start Steam; tried in tests/e2e/test_mod_folders.py
    // with a fake launcher and no handler for Steam's links.
    if (c.name == "open_workshop" || c.name == "open_workshop_home" || c.name == "start_steam") continue;
    // Open the user's browser and delete the user's owner token; tried with a
    // fake browser and store in owner/tests, and for real in tests/e2e.
    if (c.name == "owner_sign_in" || c.name == "owner_sign_out") continue;
    auto [kind, text] = t.call(std::string(c.name), args);
    // The Steam jobs' refusals end with what the caller's player does again.
    const auto refusal = [&text](std::string_view retry) {
      return text == join::dayz_running_refusal(retry) ||
             text == join::steam_not_ready({false, false}, std::nullopt, {true, false}, retry);
    };
    // Bodies that reached their work answer a value or their own error text.
    const bool own_error = text == "not a web link" ||
                           text.starts_with("unreachable (") || text == "only in development builds" ||
                           text == kNoDocuments || text == kCloseDayzFirst ||
                           text == "not a public server address" ||
                           text == "Type the address like 123.45.67.89:2302." || text == "signed-out" ||
                           text == join::kDayzNotFound || refusal(join::kRetryPlay) ||
                           refusal(join::kRetryOnModsPage) || refusal(mod_removal::kRetryRemoval) ||
                           platform::desktop::is_store_reason(text) ||
                           text == mods::kModFolderMissing || text == mods::kWorkshopFolderMissing ||
                           text == "no update downloaded" ||
                           text == "Can't reach Tarnwick right now. Check your connection and try again.";
    EXPECT_TRUE(kind == "value" || kind == "bytes" || own_error)
        << c.name << ": " << kind << " " << text;
    EXPECT_EQ(text.find("invalid argument"), std::string::npos) << c.name << ": " << text;
  }
}

TEST(Dispatch, ArgumentsAreCheckedBeforeTheBodyRunsWhereverTheCommandRuns) {
  struct Case {
    const char* name;
    const char* args;
    Result want;
  };
  const Case cases[] = {
      // S: read on the event-loop thread
      {"open_link", "{}", error("invalid argument `url` for command `open_link`: missing required key url")},
      {"open_link", R"({"url":null})", error("invalid argument `url` for command `open_link`: expected a text, found null")},
      {"open_workshop", R"({"id":"12"})",
       error("invalid argument `id` for command `open_workshop`: expected u64 (a whole number from 0 to "
             "18446744073709551615), found a text")},
      // B: read inside the task, same texts
      {"join_target", R"({"ip":"1.2.3.4","gamePort":70000,"since":0})",
       error("invalid argument `gamePort` for command `join_target`: expected u16 (a whole number from 0 to 65535), "
             "found 70000")},
      {"join_target", R"({"ip":"1.2.3.4","gamePort":-1,"since":0})",
       error("invalid argument `gamePort` for command `join_target`: expected u16 (a whole number from 0 to 65535), "
             "found -1")},
      {"join_target", R"({"ip":"1.2.3.4","gamePort":2302.5,"since":0})",
       error("invalid argument `gamePort` for command `join_target`: expected u16 (a whole number from 0 to 65535), "
             "found 2302.5")},
      // The first argument that cannot be read ends the call.
      {"join_target", R"({"ip":7,"gamePort":-1})",
       error("invalid argument `ip` for command `join_target`: expected a text, found 7")},
      {"mods_remove", R"({"ids":[1,"2"]})",
       error("invalid argument `ids` for command `mods_remove`: element 1: expected u64 (a whole number from 0 to "
             "18446744073709551615), found a text")},
      // A: read inside the task as well
      {"server_details", R"({"key":"1.2.3.4:2303","fresh":"yes"})",
       error("invalid argument `fresh` for command `server_details`: expected true or false, found a text")},
      // Members that no argument asks for are ignored; optional ones may be missing or null.
      {"fixture_count", R"({"anything":[1,2,3]})", value("null")},
      {"fetch_delta", R"({})", error("unreachable (Connection Failed)")},
      {"fetch_delta", R"({"tick":null,"base":null})", error("unreachable (Connection Failed)")},
      {"fetch_delta", R"({"tick":1e3})",
       error("invalid argument `tick` for command `fetch_delta`: expected u64 (a whole number from 0 to "
             "18446744073709551615), found 1000.0")},
  };
  TestApp t;
  for (const auto& c : cases) EXPECT_EQ(t.call(c.name, c.args), c.want) << c.name << " " << c.args;
}

TEST(Dispatch, WhatIsNotAnObjectOfJsonValuesIsRefusedByKind) {
  // The shell's marks of a BigInt and of a number that isn't finite (see
  // platform::desktop::kNotJsonMember).
  const std::string bigint = R"({"\u0000not-json":"bigint"})";
  const std::string nan = R"({"\u0000not-json":"non-finite"})";
  struct Case {
    const char* name;
    std::string args;
    Result want;
  };
  const Case cases[] = {
      // The shell hands over nothing when the page's value had no JSON form (a cycle).
      {"join_dry_run", "", error("command join_dry_run: the arguments are not JSON")},
      {"join_target", "", error("command join_target: the arguments are not JSON")},
      // Commands with arguments and without them refuse anything but an object.
      {"join_dry_run", "null", error("command join_dry_run: the arguments must be an object, found null")},
      {"join_dry_run", "[]", error("command join_dry_run: the arguments must be an object, found a list")},
      {"join_dry_run", R"("s")", error("command join_dry_run: the arguments must be an object, found a text")},
      {"join_dry_run", "5", error("command join_dry_run: the arguments must be an object, found 5")},
      {"mods_check_cancel", "[]", error("command mods_check_cancel: the arguments must be an object, found a list")},
      {"fetch_delta", "null", error("command fetch_delta: the arguments must be an object, found null")},
      {"join_target", "[1]", error("command join_target: the arguments must be an object, found a list")},
      {"join_target", bigint, error("command join_target: the arguments must be an object, found a BigInt")},
      // A BigInt is a value of the wrong kind, also where the argument is optional.
      {"join_target", R"({"ip":"1.2.3.4","gamePort":)" + bigint + R"(,"since":0})",
       error("invalid argument `gamePort` for command `join_target`: expected u16 (a whole number from 0 to 65535), "
             "found a BigInt")},
      {"fetch_delta", R"({"tick":)" + bigint + "}",
       error("invalid argument `tick` for command `fetch_delta`: expected u64 (a whole number from 0 to "
             "18446744073709551615), found a BigInt")},
      {"mods_remove", R"({"ids":[1,)" + bigint + "]}",
       error("invalid argument `ids` for command `mods_remove`: element 1: expected u64 (a whole number from 0 to "
             "18446744073709551615), found a BigInt")},
      {"join_launch", R"({"req":)" + bigint + "}",
       error("invalid argument `req` for command `join_launch`: expected struct LaunchRequest, found a BigInt")},
      {"open_link", R"({"url":)" + bigint + "}",
       error("invalid argument `url` for command `open_link`: expected a text, found a BigInt")},
      {"server_details", R"({"key":"1.2.3.4:2303","fresh":)" + nan + "}",
       error("invalid argument `fresh` for command `server_details`: expected true or false, found a number that "
             "isn't finite")},
      // WebKit hands a BigInt over as undefined, which the shell marks too.
      {"join_target", R"({"ip":"1.2.3.4","gamePort":{"\u0000not-json":"undefined"},"since":0})",
       error("invalid argument `gamePort` for command `join_target`: expected u16 (a whole number from 0 to 65535), "
             "found undefined")},
      // In a member that no argument asks for, it is ignored like any other value.
      {"fixture_count", R"({"other":)" + bigint + "}", value("null")},
  };
  TestApp t;
  for (const auto& c : cases) EXPECT_EQ(t.call(c.name, c.args), c.want) << c.name << " " << c.args;
}

// The join and report records have tables of their own (join/tests/launch_request_test.cpp,
// report/tests/report_request_test.cpp).
TEST(Dispatch, RecordsAreReadFieldByField) {
  TestApp t;
  EXPECT_EQ(t.call("report_send", R"({"req":{"message":" ","page":"p","server":null}})"),
            error("Write what went wrong first."));
  EXPECT_EQ(t.call("report_send", R"({"req":{"message":"m"}})"),
            error("invalid argument `req` for command `report_send`: missing field `page`"));
}

TEST(Dispatch, CommandsNeedingTheStateAreRefusedBeforeItExists) {
  TestApp t(/*with_state=*/false);
  auto [kind, text] = t.call("take_join_link");
  EXPECT_EQ(kind, "error");
  EXPECT_NE(text.find("take_join_link"), std::string::npos) << text;
  EXPECT_EQ(t.call("join_dry_run").first, "value");  // needs nothing injected
}

Answer throwing_body(const CallContext&, std::uint32_t) { throw std::runtime_error("disk on fire"); }
asio::awaitable<Answer> throwing_async(const CallContext&) {
  throw std::runtime_error("socket on fire");
  co_return Answer(nlohmann::ordered_json(nullptr));
}

TEST(Dispatch, AFailedTaskIsAnsweredWithItsFailureAndTheAppGoesOn) {
  TestApp t;
  struct Case {
    Command row;
    const char* args;
    Result want;
  };
  const Case cases[] = {
      {command("probe_blocking", Runs::kBlocking, kNoInject, &throwing_body, {"n"}), R"({"n":1})",
       error("command probe_blocking failed: disk on fire")},
      {command("probe_sync", Runs::kSync, kNoInject, &throwing_body, {"n"}), R"({"n":1})",
       error("command probe_sync failed: disk on fire")},
      {command("probe_async", Runs::kAsync, kNoInject, &throwing_async), "{}",
       error("command probe_async failed: socket on fire")},
      // A bad argument leaves no task behind: the body never runs.
      {command("probe_blocking", Runs::kBlocking, kNoInject, &throwing_body, {"n"}), R"({"n":-3})",
       error("invalid argument `n` for command `probe_blocking`: expected u32 (a whole number from 0 to 4294967295), "
             "found -3")},
  };
  for (const auto& c : cases) {
    auto reply = std::make_shared<testing::FakeReply>();
    run_command(t.app, c.row, {std::string(c.row.name), c.args, "main", reply});
    EXPECT_EQ(reply->wait(), c.want) << c.row.name;
  }
  EXPECT_EQ(t.call("join_dry_run").first, "value");
}

TEST(Dispatch, AnswersAreEncodedAsValueBytesOrError) {
  testing::FakeReply v, b, e;
  nlohmann::ordered_json record;
  record["z"] = 1;
  record["a"] = nlohmann::ordered_json(nullptr);
  send_answer(v, Answer(record));
  send_answer(b, Answer(Bytes{"{\"x\":1}"}));
  send_answer(e, Answer(std::unexpected(std::string("busy"))));
  EXPECT_EQ(v.wait(), value(R"({"z":1,"a":null})"));  // declared order kept
  EXPECT_EQ(b.wait(), std::make_pair(std::string("bytes"), std::string("{\"x\":1}")));
  EXPECT_EQ(e.wait(), error("busy"));
}

TEST(Dispatch, DevLogAppendsToTheLogBesideTheCacheFolder) {
  auto dir = std::filesystem::temp_directory_path() / "tarnwick-devlog-test";
  std::filesystem::remove_all(dir);
  TestApp t(true, dir / "cache");
  EXPECT_EQ(t.call("dev_log", R"({"level":"debug","msg":"hello\nworld"})"), value("null"));
  auto text = platform::read_file(dir / "tarnwick.log").value_or("");
  EXPECT_TRUE(text.ends_with(" info  hello world\n")) << text;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "tarnwick.log");
  EXPECT_EQ(t.call("dev_log", R"({"level":"info","msg":"x"})").first, "error");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tarnwick
