/*
 * Runs reports from a fake home folder through to a local development server and checks what
 * arrived there as well as what came back. A scenario gives each test a base address of its own,
 * and the server lists the requests made under it, so counts and positions don't depend on other
 * tests. Most tests call the gathering and sending directly with a made-up machine. The last two
 * go through the command dispatcher and set the backend address in the environment.
 */
#include "report/report.hpp"

#include <gtest/gtest.h>

#include "fake_home/fake_home.hpp"
#include "fake_home/fake_system.hpp"
#include "platform/fs.hpp"
#include "shell/app_log.hpp"
#include "testing/devserver.hpp"
#include "platform/tests/scratch_dir.hpp"
#include "testing/test_app.hpp"

namespace tarnwick::report {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::DevServer;
using testing::fault_rule;

// Handed in directly by most tests. The last test expects the same text from the program's own
// configuration, so both change together.
constexpr std::string_view kVersion = "0.1.64";
// Long and uniform, so that any trace of it in a report body is easy to search for.
const std::string kToken(64, 'c');

// A machine with Steam (persona "Gecko Rider"), DayZ 1.26 and its profile
// (player name "Kestrel"), and two of DayZ's logs, the newer of which names
// the player, their Steam id and a server password.
struct Machine {
  // Declared first because the paths below are built from it, and members are initialised in order
  // of declaration.
  platform::testing::ScratchDir dir;
  fs::path home = dir.path / "home";
  fs::path app_log = dir.path / "app" / "tarnwick.log";
  fs::path dayz_logs;
  ReportMachine machine;

  Machine() {
    fake::SceneOptions o;
    // The blanks around the persona must not get in the way: the scrubber trims a name before it
    // looks for it.
    o.persona = "  Gecko Rider ";
    o.player_name = "Kestrel";
    auto scene = fake::build_standard_home(home, o);
    // With no local app data folder set on the machine below, the logs are looked for here, inside
    // the game's compatibility prefix in the Steam library.
    dayz_logs = scene.library / "steamapps/compatdata/221100/pfx/drive_c/users/steamuser/AppData/Local/DayZ";
    machine = ReportMachine{fake::fake_system(home), std::nullopt, "alice", "workstation7"};
  }

  // Returns void because ASSERT_TRUE needs that. A failed assertion leaves only this method, and
  // the calling test goes on.
  void write_dayz_log(const std::string& name, const std::string& text, std::int64_t age_seconds) {
    fs::create_directories(dayz_logs);
    ASSERT_TRUE(platform::write_file_atomic(dayz_logs / name, text));
    // Set after the write, which would otherwise leave the current time on the file. A larger age
    // means an older log.
    fs::last_write_time(dayz_logs / name, fs::file_time_type::clock::now() - std::chrono::seconds(age_seconds));
  }

  void standard_logs() {
    // This log has a known error of its own, so picking the wrong file would show up as another
    // diagnosis and not just as another excerpt.
    write_dayz_log("DayZ_x64_2026-11-30_10-00-00.RPT", "an older log\nError thrown: 0x00010002 (Already connecting)\n",
                   600);
    // The surname tests two stages together. Replacing the player name first gives "-name=<player>
    // Alvarez", and the option mask then runs to the closing quote, leaving "-name=<player>". The
    // later lines spell the name in capitals and in lower case, and the password holds a blank.
    write_dayz_log("DayZ_x64_2026-12-01_18-40-00.RPT",
                   "== \"Z:\\DayZ\\DayZ_x64.exe\" \"-mod=Z:\\DayZ\\!tarnwick\\@CF\" \"-name=Kestrel Alvarez\" "
                   "\"-password=hunter2 x\" -connect=203.0.113.9:2302:2303\r\n"
                   "Version: 1.26.159040\r\n"
                   "18:42:57.441 Player KESTREL (id=76561198000000001) connecting\r\n"
                   "18:42:58.003 Error thrown: 0x0001000B (Wrong password for kestrel 76561198000000001)\r\n",
                   60);
    // The program's own log, as its writer leaves it (a sign-in link masked).
    ASSERT_TRUE(append_log_line(app_log, "info", "started by alice on workstation7", 1764614400));
    ASSERT_TRUE(append_log_line(app_log, "warn", "link tarnwick://signed-in/" + kToken + "?app=00ff", 1764614401));
    // With the line that starts this log, the login, the computer name and the persona each occur
    // in it once.
    ASSERT_TRUE(append_log_line(app_log, "error", "join failed for Gecko Rider", 1764614402));
  }
};

// The optional arguments come as join, then server, the reverse of the struct's order, because
// more callers give a join alone. The page is fixed.
ReportRequest request(std::string message, std::optional<std::string> join = std::nullopt,
                      std::optional<std::string> server = std::nullopt) {
  return ReportRequest{std::move(message), "servers", std::move(server), std::move(join)};
}

TEST(ReportSend, TheBodyHoldsEveryKeyInOrderWithThePlayersNamesTakenOut) {
  Machine m;
  m.standard_logs();
  // The last part of this address names the scenario and is used below to ask the server for the
  // reports it kept.
  const std::string base = DevServer::get().scenario();
  auto id = build_and_send_report(base, kVersion, m.app_log,
                                  request("  Gecko rider here: ALICE's DayZ keeps asking for a password\n",
                                          "error: Wrong password (0x0001000B) for kestrel", "203.0.113.9:2303"),
                                  m.machine);
  ASSERT_TRUE(id) << id.error();

  const json log = DevServer::get().requests(base);
  ASSERT_EQ(log.size(), 1u);
  const json& sent = log[0];
  EXPECT_EQ(sent["method"], "POST");
  EXPECT_EQ(sent["path"], "/v1/report");
  EXPECT_EQ(sent["headers"]["content-type"], "application/json");
  EXPECT_EQ(sent["headers"]["user-agent"], "Tarnwick/0.1.0");
  const std::string body = sent["body"];
  // Compared as text, since parsing would hide the key order and the spacing. The log has four
  // lines, fewer than either the head or the tail holds, so it appears whole on both sides of the
  // ellipsis. The ellipsis stands as raw UTF-8 bytes, which shows that non-ASCII text isn't
  // escaped. The "dayz" value comes from the game's status and not from the log's version line, so
  // the two differ.
  EXPECT_EQ(body,
            R"J({"app":"0.1.64",)J"
            R"J("appLog":"2025-12-01T18:40:00Z info  started by <user> on <pc>\n)J"
            R"J(2025-12-01T18:40:01Z warn  link tarnwick://signed-in/[hidden]\n)J"
            R"J(2025-12-01T18:40:02Z error join failed for <steam name>",)J"
            R"J("dayz":"1.26.0",)J"
            R"J("dayzLog":"DayZ_x64_2026-12-01_18-40-00.RPT\n)J"
            R"J(== \"Z:\\DayZ\\DayZ_x64.exe\" \"-mod=Z:\\DayZ\\!tarnwick\\@CF\" \"-name=<player>\" )J"
            R"J(\"-password=********\" -connect=203.0.113.9:2302:2303\n)J"
            R"J(Version: 1.26.159040\n)J"
            R"J(18:42:57.441 Player <player> (id=<steam id>) connecting\n)J"
            R"J(18:42:58.003 Error thrown: 0x0001000B (Wrong password for <player> <steam id>)\n)J"
            "\xE2\x80\xA6"
            R"J(\n== \"Z:\\DayZ\\DayZ_x64.exe\" \"-mod=Z:\\DayZ\\!tarnwick\\@CF\" \"-name=<player>\" )J"
            R"J(\"-password=********\" -connect=203.0.113.9:2302:2303\n)J"
            R"J(Version: 1.26.159040\n)J"
            R"J(18:42:57.441 Player <player> (id=<steam id>) connecting\n)J"
            R"J(18:42:58.003 Error thrown: 0x0001000B (Wrong password for <player> <steam id>)",)J"
            R"J("join":"error: Wrong password (0x0001000B) for <player>",)J"
            R"J("lastSession":{"cause":"The server is password protected and the password was empty or wrong.",)J"
            R"J("code":"0x0001000B","detail":"Wrong password for <player> <steam id>","id":"conn-password",)J"
            R"J("steps":["Get the password from the server's Discord or website.","Enter it in Tarnwick's join dialog."],)J"
            R"J("title":"Server needs a password","who":"player"},)J"
            R"J("message":"<steam name> here: <user>'s DayZ keeps asking for a password",)J"
            R"J("os":"linux","page":"servers","server":"203.0.113.9:2303"})J");
  // These two checks hold on their own, whatever the expected body above is changed to.
  EXPECT_EQ(body.find("hunter2"), std::string::npos);
  EXPECT_EQ(body.find(kToken), std::string::npos);

  // The id is the one the backend gave this report.
  const json kept = json::parse(testing::raw_call("GET", DevServer::get().origin() + "/_control/reports/" +
                                                            base.substr(base.rfind('/') + 1))
                                    .body);
  ASSERT_EQ(kept.size(), 1u);
  // Ties the returned id to the stored report, so an id made up on this side would fail.
  EXPECT_EQ(kept[0]["id"], *id);
  EXPECT_EQ(kept[0]["body"], body);
}

TEST(ReportSend, WhatIsNotKnownGoesOutAsNull) {
  platform::testing::ScratchDir dir;
  // An empty home and no names: no Steam, no game, no profile and nothing to scrub, yet the report
  // must still go out.
  const ReportMachine bare{fake::fake_system(dir.path / "empty-home"), std::nullopt, std::nullopt, std::nullopt};
  const std::string base = DevServer::get().scenario();
  ASSERT_TRUE(build_and_send_report(base, kVersion, dir.path / "no.log",
                                    ReportRequest{"It broke", "mods", std::nullopt, std::nullopt}, bare));
  EXPECT_EQ(DevServer::get().requests(base)[0]["body"],
            R"J({"app":"0.1.64","appLog":null,"dayz":null,"dayzLog":null,"join":null,"lastSession":null,)J"
            R"J("message":"It broke","os":"linux","page":"mods","server":null})J");
}

TEST(ReportSend, ALogFolderWithoutLogsOrALogWithoutAKnownProblem) {
  Machine m;
  fs::create_directories(m.dayz_logs / "old.rpt");  // a folder, however new, is no log
  const std::string base = DevServer::get().scenario();
  // A folder is the only entry that looks like a log, so both log fields stay null. The one-letter
  // message is enough, as only a blank one is refused.
  ASSERT_TRUE(build_and_send_report(base, kVersion, m.app_log, request("x"), m.machine));
  m.write_dayz_log("quiet.RPT", "one\ntwo\n", 0);
  ASSERT_TRUE(build_and_send_report(base, kVersion, m.app_log, request("x"), m.machine));
  const json log = DevServer::get().requests(base);
  ASSERT_EQ(log.size(), 2u);
  const json first = json::parse(log[0]["body"].get<std::string>());
  EXPECT_TRUE(first["dayzLog"].is_null());
  EXPECT_TRUE(first["lastSession"].is_null());
  const json second = json::parse(log[1]["body"].get<std::string>());
  // A log without a known problem still sends its excerpt; only the diagnosis is null.
  EXPECT_EQ(second["dayzLog"], "quiet.RPT\none\ntwo\n\u2026\none\ntwo");
  EXPECT_TRUE(second["lastSession"].is_null());
}

TEST(ReportSend, TheMessageIsTrimmedAndCutToItsFirst4000Characters) {
  Machine m;
  const std::string base = DevServer::get().scenario();
  // A character outside the Basic Multilingual Plane counts as one.
  std::string message = "\n \xF0\x9F\x98\x80";
  // The changing letters make a cut at the wrong place visible, which a single repeated letter
  // could hide at the start. They spell none of the machine's names, so scrubbing leaves them
  // alone.
  for (int i = 0; i < 4999; ++i) message += static_cast<char>('a' + i % 3);
  ASSERT_TRUE(build_and_send_report(base, kVersion, m.app_log, request(message + " \t"), m.machine));
  const json sent = json::parse(DevServer::get().requests(base)[0]["body"].get<std::string>());
  // After the two leading blanks come one four-byte character and 4999 letters, 5000 characters in
  // all. The first 4000 are that character and 3999 letters, which makes 4 + 3999 = 4003 bytes.
  EXPECT_EQ(sent["message"], message.substr(2, 4 + 3999));
}

TEST(ReportSend, ABlankMessageIsRefusedAndNothingIsSent) {
  Machine m;
  const std::string base = DevServer::get().scenario();
  // The last entry is U+3000, the ideographic space, so trimming has to know more than the ASCII
  // blanks.
  for (const char* blank : {"", "  \n\t ", "\xE3\x80\x80"}) {
    EXPECT_EQ(build_and_send_report(base, kVersion, m.app_log, request(blank), m.machine),
              std::unexpected(std::string("Write what went wrong first.")));
  }
  // Checked after all three attempts, so not one of them reached the server.
  EXPECT_TRUE(DevServer::get().requests(base).empty());
}

TEST(ReportSend, EveryAnswerAndItsText) {
  Machine m;
  // 10485760 is 10 * 1024 * 1024, the answer limit written out in bytes.
  const std::string too_large = "bad answer: the answer is larger than 10485760 bytes";
  struct Case {
    const char* what;
    json respond;
    std::expected<std::string, std::string> want;
  };
  // The limit itself is still allowed: 10 MiB exactly is parsed and gives "?", and one byte more
  // gives the size complaint. The 400 case carries a text id that must be ignored, as the status
  // decides first. 429 has its own text, unlike the other refusals.
  const Case cases[] = {
      {"a text id", {{"json", {{"id", "R-1"}, {"more", 1}}}}, "R-1"},
      {"a numeric id", {{"json", {{"id", 42}}}}, "?"},
      {"a null id", {{"json", {{"id", nullptr}}}}, "?"},
      {"no object", {{"json", {"R-1"}}}, "?"},
      {"too many reports", {{"status", 429}, {"body", "slow down"}}, std::unexpected(std::string(kSentTooSoon))},
      {"a server failure", {{"status", 500}}, std::unexpected(std::string("The report wasn't accepted (HTTP 500)."))},
      {"refused", {{"status", 400}, {"json", {{"id", "R-2"}}}},
       std::unexpected(std::string("The report wasn't accepted (HTTP 400)."))},
      {"closed without an answer", {{"close", true}}, std::unexpected(std::string(kCantReach))},
      {"exactly 10 MiB", {{"bytes", 10 * 1024 * 1024}, {"encoding", "gzip"}}, "?"},
      {"over 10 MiB", {{"bytes", 10 * 1024 * 1024 + 1}, {"encoding", "gzip"}}, std::unexpected(too_large)},
  };
  for (const auto& c : cases) {
    // A new scenario for each case, so one case's rule can't answer another's request.
    const std::string base = DevServer::get().scenario({fault_rule("/v1/report", c.respond)});
    EXPECT_EQ(build_and_send_report(base, kVersion, m.app_log, request("x"), m.machine), c.want) << c.what;
  }

  const std::string html = DevServer::get().scenario({fault_rule("/v1/report", {{"html", true}})});
  auto not_json = build_and_send_report(html, kVersion, m.app_log, request("x"), m.machine);
  ASSERT_FALSE(not_json);
  // Only the start is compared, because the rest is the JSON library's own wording of where the
  // parse stopped.
  EXPECT_TRUE(not_json.error().starts_with("bad answer: [json.exception.parse_error.101] parse error")) << not_json.error();

  // Declares 100 bytes but sends 10. The backend was reached, so this must read as a bad answer
  // and not as the connection advice given when the server closes without answering.
  const std::string cut =
      DevServer::get().scenario({fault_rule("/v1/report", {{"truncate", {{"declared", 100}, {"send", 10}}}})});
  auto unread = build_and_send_report(cut, kVersion, m.app_log, request("x"), m.machine);
  ASSERT_FALSE(unread);
  EXPECT_TRUE(unread.error().starts_with("bad answer: ")) << unread.error();

  // The devserver's own answer: a fresh text id.
  auto fresh = build_and_send_report(DevServer::get().scenario(), kVersion, m.app_log, request("x"), m.machine);
  ASSERT_TRUE(fresh);
  // The server makes up a new id each time, so its length is checked instead of its value.
  EXPECT_EQ(fresh->size(), 8u);

  // Nobody listening.
  EXPECT_EQ(build_and_send_report("http://127.0.0.1:9", kVersion, m.app_log, request("x"), m.machine),
            std::unexpected(std::string(kCantReach)));
}

TEST(ReportSendCommand, TheBaseAddressComesFirstThenTheMessage) {
  testing::TestApp t;
  ::setenv("TARNWICK_BACKEND_URL", "ftp://example.invalid", 1);
  // The message is blank too, yet the complaint is about the address, which proves the address is
  // checked first.
  EXPECT_EQ(t.call("report_send", R"J({"req":{"message":"  ","page":"servers"},"base":null})J"),
            std::make_pair(std::string("error"),
                           std::string("backend URL must start with http:// or https://: ftp://example.invalid")));
  ::setenv("TARNWICK_BACKEND_URL", "http://127.0.0.1:1", 1);
  // Nothing needs to listen at this address, since the blank message stops the command before it
  // connects. The request is given as an array here, and the "base" text has no effect.
  EXPECT_EQ(t.call("report_send", R"J({"req":["  ","servers",null,null],"base":"ignored"})J"),
            std::make_pair(std::string("error"), std::string("Write what went wrong first.")));
}

TEST(ReportSendCommand, SendsToTheBackendWithTheProgramsVersionAndLog) {
  platform::testing::ScratchDir dir;
  // The cache folder is app/cache and the log is written to app/tarnwick.log, so the command must
  // derive the log's path as a neighbour of the cache folder.
  testing::TestApp t(true, dir.path / "app" / "cache");
  ASSERT_TRUE(append_log_line(dir.path / "app" / "tarnwick.log", "info", "hello", 0));
  const std::string base = DevServer::get().scenario();
  ::setenv("TARNWICK_BACKEND_URL", (base + "/").c_str(), 1);
  // The address was set with a trailing slash, and the report must still arrive under the
  // scenario. The request leaves out "server", and "base" is left out as well. The environment is
  // put back straight after the call, before any check can end the test.
  auto [kind, text] = t.call("report_send", R"J({"req":{"message":"m","page":"settings","join":"downloading"}})J");
  ::setenv("TARNWICK_BACKEND_URL", "http://127.0.0.1:1", 1);
  EXPECT_EQ(kind, "value") << text;
  const json sent = json::parse(DevServer::get().requests(base)[0]["body"].get<std::string>());
  // Unlike in the direct tests, this version comes from the build configuration. The command
  // describes the real machine, so only fields that don't depend on it are compared.
  EXPECT_EQ(sent["app"], "0.1.64");
  EXPECT_EQ(sent["appLog"], "1970-01-01T00:00:00Z info  hello");
  EXPECT_EQ(sent["join"], "downloading");
  EXPECT_EQ(sent["page"], "settings");
}

}  // namespace
}  // namespace tarnwick::report
