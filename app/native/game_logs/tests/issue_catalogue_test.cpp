/*
 * Pins the issue catalogue at two stages: the JSON document built into the program and the entries
 * compiled from it. The document tests parse the raw JSON themselves, so they still see a pattern
 * that loading drops; the next ones go through issue_catalogue() and check loading, line matching
 * and the hiding of overridden entries. The last two feed small hand-written JSON to the readers
 * to show what wrong types and broken input become. The totals hang together: 93 entries, less 6
 * that match nothing and 1 whose only pattern is refused, leave 86 that need a sample line.
 */
#include "game_logs/issue_catalogue.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include <re2/re2.h>

#include "game_logs/diagnosis.hpp"

namespace {

using tarnwick::game_logs::IssueEntry;
using tarnwick::game_logs::analyse_rpt;
using tarnwick::game_logs::drop_overridden;
using tarnwick::game_logs::issue_catalogue;
using tarnwick::game_logs::issue_catalogue_document;
using tarnwick::game_logs::matching_entries;
using tarnwick::game_logs::read_issue_catalogue;
using tarnwick::game_logs::read_issue_entry;
using Json = nlohmann::json;

// The reference points into the catalogue that issue_catalogue() builds once and keeps, so it
// stays valid after the call.
const IssueEntry& entry(std::string_view id) {
  const auto& c = issue_catalogue();
  auto it = std::ranges::find(c, id, &IssueEntry::id);
  // A misspelt id ends the test with this message instead of dereferencing end().
  if (it == c.end()) throw std::runtime_error("no entry " + std::string(id));
  return *it;
}

// Turns matches into ids in their given order, so comparing the result checks the order as well.
std::vector<std::string> ids(const std::vector<const IssueEntry*>& entries) {
  std::vector<std::string> out;
  for (const auto* e : entries) out.push_back(e->id);
  return out;
}

// What the compiled-in document holds, before anything is compiled.
TEST(IssueCatalogueDocument, HoldsTheKnownProblemsInTheirOrder) {
  // Unlike read_issue_catalogue, which gives an empty list for broken text, parse() and at()
  // throw, so a damaged document fails here at once.
  const Json doc = Json::parse(issue_catalogue_document());
  const auto& entries = doc.at("entries");
  // The order matters beyond this list: matches for a line come out in catalogue order, such as
  // kick-server-restart before kick-admin in the overrides test. A new entry goes in at its place
  // here and changes the sums below.
  const std::vector<std::string> order = {
      "conn-server-unreachable", "conn-version-mismatch", "conn-dlc-missing", "conn-password", "conn-be-licence",
      "conn-already-connecting", "conn-invalid-session", "rej-server-full", "rej-timeout", "rej-host-address",
      "rej-player-create", "rej-server-locked", "rej-equal-mod", "rej-filepatching", "rej-diag-exe",
      "kick-server-restart", "kick-admin", "kick-timeout", "kick-ban", "kick-ping", "kick-modified-data",
      "kick-whitelist", "kick-identity", "login-timeout", "login-duplicate-uid", "login-db", "login-bad-char-data",
      "login-create-fail", "respawn-fail", "verify-broken-data", "mod-missing", "mod-extra", "mod-client-newer",
      "mod-server-newer", "mod-pbo-mismatch", "mod-missing-bisign", "mod-patched-or-corrupt", "mod-server-corrupt",
      "mod-unknown-verify", "auth-steam-ticket", "auth-server-not-init", "auth-steam-offline", "auth-licence",
      "auth-logged-elsewhere", "auth-vac-publisher-ban", "auth-bios", "be-kick-generic", "be-client-not-responding",
      "be-query-timeout", "be-corrupted-memory", "be-corrupted-data", "be-global-ban", "be-admin-ban",
      "be-service-driver", "be-test-signing", "be-kernel-mod", "be-blocked-file", "be-update-failed",
      "rpt-requires-addon", "script-compile", "rpt-cannot-open-object", "rpt-no-entry", "rpt-cannot-load-texture",
      "script-null-pointer", "crash-access-violation", "crash-out-of-memory", "crash-dxgi", "crash-missing-dll",
      "launch-steam-api", "load-wait-for-host", "ws-download-stuck", "ws-disk-full", "ws-mod-removed",
      "launch-mod-path-too-long", "launch-experimental-mods", "access-queue", "crash-generic", "crash-freeze",
      "crash-error-dialog", "crash-purecall", "crash-heap-corruption", "server-crash", "script-server-only-call",
      "script-storage-mismatch", "script-editor-object-missing", "script-mod-web-api", "script-model-memory-point",
      "script-particle-missing", "script-weapon-state", "script-mod-bug", "script-error-other", "script-load-error",
      "rpt-config-warning"};
  std::vector<std::string> got;
  std::map<std::string, int> who;
  std::set<std::string> server, bohemia, with_overrides, generic, silent;
  // Filled across the whole loop, so that a code repeated in another entry is noticed.
  std::set<std::string> all_codes;
  // Entries and their items are counted apart: conn-password adds 1 to with_codes and 2 to codes.
  int with_codes = 0, codes = 0, with_patterns = 0, patterns = 0, case_blind = 0, multi_line = 0;
  std::map<std::string, int> exact;  // entry -> patterns matching letter case exactly
  for (const auto& e : entries) {
    const std::string id = e.at("id");
    got.push_back(id);
    const std::string w = e.at("who_fixes");
    // An unforeseen value gets a key of its own here and so fails the comparison of the whole map.
    // The expected shares, 66 + 25 + 2, make up the 93 entries.
    ++who[w];
    if (w == "server") server.insert(id);
    if (w == "bohemia") bohemia.insert(id);
    // Loading turns a title of the wrong type into an empty string without complaint, so such gaps
    // have to be caught in the document.
    for (auto key : {"title", "cause"}) EXPECT_FALSE(e.at(key).get<std::string>().empty()) << id << " " << key;
    EXPECT_FALSE(e.at("fix_steps").empty()) << id;
    const Json match = e.value("match", Json::object());
    // Absent keys read as empty lists, so an entry without "match" passes through the loops below
    // and lands in silent.
    const Json c = match.value("codes", Json::array()), t = match.value("text", Json::array());
    if (!c.empty()) ++with_codes;
    for (const auto& code : c) {
      ++codes;
      std::string lower = code;
      // The parameter is unsigned char because std::tolower has undefined behaviour for negative
      // values other than EOF.
      std::ranges::transform(lower, lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
      // FullMatch ties the pattern to both ends: exactly eight digits, so 0x1234 fails.
      // analyse_rpt takes no such short token for a code either.
      EXPECT_TRUE(RE2::FullMatch(lower, "0x[0-9a-f]{8}")) << id << " " << lower;
      // insert() reports false for a code already present. Lower-casing first makes 0x0001000A and
      // 0x0001000a count as the same code.
      EXPECT_TRUE(all_codes.insert(lower).second) << lower << " stands in two entries";
    }
    if (!t.empty()) ++with_patterns;
    for (const auto& p : t) {
      const std::string s = p;
      ++patterns;
      // The closing parenthesis keeps the two prefixes apart: "(?im)" doesn't start with "(?i)",
      // so the order of these tests doesn't matter. Whatever has neither prefix counts as exact.
      if (s.starts_with("(?i)")) ++case_blind;
      else if (s.starts_with("(?im)")) ++multi_line;
      else ++exact[id];
    }
    // With neither codes nor patterns, no log line can lead to such an entry.
    if (c.empty() && t.empty()) silent.insert(id);
    if (e.contains("overrides")) with_overrides.insert(id);
    if (e.value("generic", false)) generic.insert(id);
  }
  EXPECT_EQ(got, order);
  EXPECT_EQ(who, (std::map<std::string, int>{{"player", 66}, {"server", 25}, {"bohemia", 2}}));
  EXPECT_EQ(server, (std::set<std::string>{
                        "rej-player-create", "rej-server-locked", "kick-server-restart", "kick-admin", "kick-ban",
                        "kick-whitelist", "kick-identity", "login-db", "login-bad-char-data", "login-create-fail",
                        "respawn-fail", "mod-client-newer", "mod-server-corrupt", "auth-server-not-init",
                        "be-admin-ban", "ws-mod-removed", "server-crash", "script-server-only-call",
                        "script-storage-mismatch", "script-model-memory-point", "script-particle-missing",
                        "script-weapon-state", "script-mod-bug", "script-error-other", "rpt-config-warning"}));
  EXPECT_EQ(bohemia, (std::set<std::string>{"auth-bios", "script-mod-web-api"}));
  EXPECT_EQ(with_codes, 47);
  EXPECT_EQ(codes, 136);
  EXPECT_EQ(with_patterns, 87);
  // The three kinds add up: 194 + 1 + the 6 exact ones in the map below are 201. The 87 entries
  // with patterns and the 6 silent ones make 93, so an entry that has codes has patterns too.
  EXPECT_EQ(patterns, 201);
  EXPECT_EQ(case_blind, 194);
  EXPECT_EQ(multi_line, 1);
  EXPECT_EQ(exact, (std::map<std::string, int>{
                       {"crash-generic", 1}, {"crash-purecall", 1}, {"script-error-other", 2}, {"script-load-error", 2}}));
  EXPECT_EQ(with_overrides.size(), 18u);
  EXPECT_EQ(generic, (std::set<std::string>{"crash-generic", "script-error-other"}));
  EXPECT_EQ(silent, (std::set<std::string>{"ws-download-stuck", "ws-disk-full", "ws-mod-removed",
                                           "launch-mod-path-too-long", "crash-freeze", "server-crash"}));
}

TEST(IssueCatalogueDocument, CodesAndOverridesAreTheKnownOnes) {
  const Json doc = Json::parse(issue_catalogue_document());
  std::map<std::string, std::vector<std::string>> codes, overrides;
  for (const auto& e : doc.at("entries")) {
    // On a const json value operator[] needs the key to exist, so contains() comes first. Turning
    // the list into strings throws if an item is of another type.
    if (e.contains("match") && e["match"].contains("codes")) codes[e["id"]] = e["match"]["codes"];
    if (e.contains("overrides")) overrides[e["id"]] = e["overrides"];
  }
  // Spot checks of the codes table (the count and the uniqueness are checked above).
  EXPECT_EQ(codes["conn-password"], (std::vector<std::string>{"0x0001000A", "0x0001000B"}));
  EXPECT_EQ(codes["conn-already-connecting"],
            (std::vector<std::string>{"0x00010002", "0x00010004", "0x00020006", "0x00030001", "0x00030002"}));
  EXPECT_EQ(codes["kick-server-restart"], (std::vector<std::string>{"0x00040001", "0x00040003", "0x0004000B"}));
  // The BattlEye sample lines further down share this code, so it can't tell them apart. They
  // reach their own entries through their text, and the overrides then hide be-kick-generic.
  EXPECT_EQ(codes["be-kick-generic"], (std::vector<std::string>{"0x000400F0"}));
  EXPECT_EQ(codes["auth-steam-ticket"].size(), 12u);
  EXPECT_EQ(codes["auth-bios"].size(), 8u);
  const std::vector<std::string> be{"be-kick-generic"}, crash{"crash-generic"};
  // The whole map is compared, so an entry missing here must have no overrides. Where a hidden
  // entry hides another in turn, the list names both: crash-out-of-memory names crash-error-dialog
  // and also crash-generic, which crash-error-dialog hides.
  EXPECT_EQ(overrides, (std::map<std::string, std::vector<std::string>>{
                           {"kick-server-restart", {"be-kick-generic", "kick-admin"}},
                           {"kick-admin", be},
                           {"be-client-not-responding", be},
                           {"be-query-timeout", be},
                           {"be-corrupted-memory", be},
                           {"be-corrupted-data", be},
                           {"be-global-ban", be},
                           {"be-admin-ban", be},
                           {"be-kernel-mod", be},
                           {"be-blocked-file", be},
                           {"script-compile", {"script-load-error", "script-error-other"}},
                           {"crash-access-violation", crash},
                           {"crash-freeze", crash},
                           {"crash-error-dialog", crash},
                           {"crash-purecall", crash},
                           {"crash-heap-corruption", crash},
                           {"crash-out-of-memory", {"crash-error-dialog", "crash-generic"}},
                           {"server-crash", {"crash-generic", "crash-access-violation", "crash-error-dialog"}}}));
}

TEST(IssueCatalogue, CompilesEveryPatternButTheOneWithALookAhead) {
  const auto& c = issue_catalogue();
  // A refused pattern costs the pattern, not its entry: the document's 93 entries are all here,
  // with 200 of its 201 patterns.
  ASSERT_EQ(c.size(), 93u);
  std::size_t compiled = 0;
  for (const auto& e : c) compiled += e.patterns.size();
  EXPECT_EQ(compiled, 200u);
  // Its one pattern is the look-ahead, which RE2 doesn't support. It has no codes to fall back on,
  // so it can't match a line and has no row among the sample lines below.
  EXPECT_TRUE(entry("rpt-cannot-open-object").patterns.empty());
  // The same address twice shows that references and pointers into the catalogue may be kept
  // between calls.
  EXPECT_EQ(&issue_catalogue(), &c) << "built once";
  // The four entries given whole.
  const auto& pw = entry("conn-password");
  EXPECT_EQ(pw.title, "Server needs a password");
  EXPECT_EQ(pw.cause, "The server is password protected and the password was empty or wrong.");
  EXPECT_EQ(pw.fix_steps, (std::vector<std::string>{"Get the password from the server's Discord or website.",
                                                    "Enter it in Tarnwick's join dialog."}));
  EXPECT_EQ(pw.codes, (std::vector<std::string>{"0x0001000a", "0x0001000b"})) << "lower-cased at load";
  // ASSERT rather than EXPECT, because the next line indexes the list.
  ASSERT_EQ(pw.patterns.size(), 3u);
  // Finds the code in the line's own text, with or without 0x, so 0x0001000B is recognised even
  // when no code is handed over. The word boundaries keep it from matching inside a longer run
  // such as 0001000B1.
  EXPECT_EQ(pw.patterns[0]->pattern(), R"((?i)\b(?:0x)?0001000[ab]\b)");
  const auto& busy = entry("conn-already-connecting");
  EXPECT_EQ(busy.title, "Already joining a server");
  EXPECT_EQ(busy.cause, "The game is still busy with an earlier join attempt.");
  EXPECT_EQ(busy.fix_steps, std::vector<std::string>{"Cancel the current join (or close DayZ) and try once more."});
  ASSERT_EQ(busy.patterns.size(), 4u);
  // It has no anchors, so it also hits inside a longer text such as "Already connecting to a
  // server".
  EXPECT_EQ(busy.patterns[3]->pattern(), "(?i)already connect(?:ing|ed)");
  const auto& restart = entry("kick-server-restart");
  EXPECT_EQ(restart.title, "Kicked because the server is restarting");
  EXPECT_EQ(restart.cause, "The server is saving and shutting down for its scheduled restart.");
  EXPECT_EQ(restart.fix_steps, std::vector<std::string>{"Wait for the restart and rejoin; your character is saved."});
  EXPECT_EQ(restart.who_fixes, "server");
  EXPECT_EQ(restart.overrides, (std::vector<std::string>{"be-kick-generic", "kick-admin"}));
  ASSERT_EQ(restart.patterns.size(), 3u);
  // Takes "Admin Kick (Server restart)" but not "Admin Kick (griefing)", which is left to
  // kick-admin. The closing parenthesis isn't asked for, so more words may follow.
  EXPECT_EQ(restart.patterns[2]->pattern(),
            R"((?i)admin kick \(server (?:restart|is (?:stopping|restarting|shutting down)|shutdown))");
  const auto& crash = entry("crash-generic");
  EXPECT_EQ(crash.title, "DayZ crashed");
  EXPECT_EQ(crash.cause,
            "The game hit a fatal error and closed. The log doesn't say why in plain words; the crash dump and the "
            "last lines before it do.");
  EXPECT_EQ(crash.fix_steps.size(), 3u);
  EXPECT_EQ(crash.fix_steps[2],
            "If it only happens on one modded server, send that server the crash files Tarnwick collects.");
  EXPECT_TRUE(crash.generic);
  ASSERT_EQ(crash.patterns.size(), 1u);
  // There is no "(?i)" here, so "crashed" in small letters doesn't match, while the amount of
  // white space may vary.
  EXPECT_EQ(crash.patterns[0]->pattern(), R"(ENGINE\s+\(F\):\s*Crashed)");
}

// One line as DayZ, BattlEye or Steam write it per entry that can match: it
// must give its own entry, and its own patterns must recognise it without the
// help of its code.
TEST(IssueCatalogue, EachEntryRecognisesItsOwnLogLineBeforeAnyOther) {
  struct Row {
    const char* id;
    const char* line;
  };
  // A line has to carry a marker such as "Error thrown:", "ErrorMessage:", "Exception code:" or
  // "ENGINE (F):", or analyse_rpt never tries it. The raw string delimiter x lets quotes,
  // parentheses and backslashes stand as they do in a log. Lines such as "Error thrown: (SCRIPT
  // (E): ..." have no code after the marker, so the patterns alone make the choice.
  const Row rows[] = {
      {"conn-server-unreachable", R"x(Error thrown: 0x00010001 (Could not connect to the server))x"},
      {"conn-version-mismatch", R"x(Error thrown: 0x00020002 (Version mismatch. Client: 1.25.158593, Server: 1.26.159040))x"},
      {"conn-dlc-missing", R"x(Error thrown: 0x00010009 (You don't own the DLC required by this server: Frostline))x"},
      {"conn-password", R"x(Error thrown: 0x0001000B (Wrong password))x"},
      {"conn-be-licence", R"x(Error thrown: 0x0001000C (BattlEye license not accepted))x"},
      {"conn-already-connecting", R"x(Error thrown: 0x00010002 (Already connecting to a server))x"},
      {"conn-invalid-session", R"x(Error thrown: 0x00010005 (Invalid session))x"},
      {"rej-server-full", R"x(Error thrown: 0x00020004 (Server is full))x"},
      {"rej-timeout", R"x(Error thrown: 0x00020008 (Connection attempt timed out))x"},
      {"rej-host-address", R"x(Error thrown: 0x00020007 (Host address could not be resolved))x"},
      {"rej-player-create", R"x(Error thrown: 0x0002000D (Server could not create your player))x"},
      {"rej-server-locked", R"x(Error thrown: 0x00020010 (Server is locked))x"},
      {"rej-equal-mod", R"x(Error thrown: 0x00020016 (Server requires the same mods as the client (equalModRequired)))x"},
      {"rej-filepatching", R"x(Error thrown: 0x00020005 (File patching is not allowed on this server))x"},
      {"rej-diag-exe", R"x(Error thrown: 0x00020017 (Diagnostic executable is not allowed on this server))x"},
      {"kick-server-restart", R"x(Error thrown: 0x00040003 (Server is restarting))x"},
      {"kick-admin", R"x(Error thrown: 0x00040002 (You were kicked by an admin))x"},
      {"kick-timeout", R"x(Error thrown: 0x00040004 (Connection with the server was lost (timeout)))x"},
      {"kick-ban", R"x(Error thrown: 0x00040007 (You are banned from this server))x"},
      {"kick-ping", R"x(Error thrown: 0x00040008 (Your ping is too high))x"},
      {"kick-modified-data", R"x(Error thrown: 0x00040009 (Modified data detected))x"},
      {"kick-whitelist", R"x(Error thrown: 0x0004000C (You are not on the server's whitelist))x"},
      {"kick-identity", R"x(Error thrown: 0x0004000E (Player identity check failed))x"},
      {"login-timeout", R"x(Error thrown: 0x00040031 (Login timed out))x"},
      {"login-duplicate-uid", R"x(Error thrown: 0x00040033 (Player with the same UID is already on the server))x"},
      {"login-db", R"x(Error thrown: 0x00040036 (Character database error))x"},
      {"login-bad-char-data", R"x(Error thrown: 0x00040037 (Character data is corrupted))x"},
      {"login-create-fail", R"x(Error thrown: 0x00040032 (Character creation failed))x"},
      {"respawn-fail", R"x(Error thrown: 0x00040052 (Respawn failed))x"},
      {"verify-broken-data", R"x(Error thrown: 0x00040061 (Data verification failed))x"},
      {"mod-missing", R"x(Error thrown: 0x00040073 (Mod @CF is missing on the client))x"},
      {"mod-extra", R"x(Error thrown: 0x00040074 (Mod @Trader is not on the server))x"},
      {"mod-client-newer", R"x(Error thrown: 0x00040079 (Mod @CF on the client is newer than on the server))x"},
      {"mod-server-newer", R"x(Error thrown: 0x0004007A (Mod @CF on the server is newer than on the client))x"},
      {"mod-pbo-mismatch", R"x(Error thrown: 0x00040090 (File @CF\addons\cf.pbo differs from the server's))x"},
      {"mod-missing-bisign", R"x(Error thrown: 0x0004007E (Signature file @Trader\addons\trader.pbo.trader.bisign is missing))x"},
      {"mod-patched-or-corrupt", R"x(Error thrown: 0x0004007C (File @CF\addons\cf_scripts.pbo is corrupted or patched))x"},
      {"mod-server-corrupt", R"x(Error thrown: 0x00040083 (Server's copy of mod @Trader is corrupted))x"},
      {"mod-unknown-verify", R"x(Error thrown: 0x00040085 (Unknown mod check error))x"},
      {"auth-steam-ticket", R"x(Error thrown: 0x000400B2 (Steam authentication failed (invalid ticket)))x"},
      {"auth-server-not-init", R"x(Error thrown: 0x000400B1 (Steam authentication on the server is not initialized))x"},
      {"auth-steam-offline", R"x(Error thrown: 0x000400C1 (Steam is offline))x"},
      {"auth-licence", R"x(Error thrown: 0x000400C2 (No license for this game))x"},
      {"auth-logged-elsewhere", R"x(Error thrown: 0x000400C4 (Logged in elsewhere))x"},
      {"auth-vac-publisher-ban", R"x(Error thrown: 0x000400C3 (VAC banned))x"},
      {"auth-bios", R"x(Error thrown: 0x000400D2 (BIOS authentication failed))x"},
      {"be-kick-generic", R"x(Error thrown: 0x000400F0 (Kicked by BattlEye))x"},
      {"be-client-not-responding", R"x(Error thrown: 0x000400F0 (BattlEye: Client not responding))x"},
      {"be-query-timeout", R"x(Error thrown: 0x000400F0 (BattlEye: Query Timeout))x"},
      {"be-corrupted-memory", R"x(Error thrown: 0x000400F0 (BattlEye: Corrupted Memory #0))x"},
      {"be-corrupted-data", R"x(Error thrown: 0x000400F0 (BattlEye: Corrupted Data #3))x"},
      {"be-global-ban", R"x(Error thrown: 0x000400F0 (BattlEye: Global Ban #2f1a3c))x"},
      {"be-admin-ban", R"x(Error thrown: 0x000400F0 (BattlEye: Admin Ban (griefing)))x"},
      {"be-service-driver", R"x(ErrorMessage: Failed to initialize BattlEye Service: Driver Load Error (1450))x"},
      {"be-test-signing", R"x(ErrorMessage: Windows Test-Signing Mode not supported)x"},
      {"be-kernel-mod", R"x(Error thrown: 0x000400F0 (BattlEye: Windows Kernel Modification detected))x"},
      {"be-blocked-file", R"x(Error thrown: 0x000400F0 (BattlEye: Blocked loading of file: C:\Program Files\SomeOverlay\hook64.dll))x"},
      {"be-update-failed", R"x(ErrorMessage: Failed to update BattlEye)x"},
      {"rpt-requires-addon", R"x(ErrorMessage: Addon 'TraderPlus' requires addon 'JM_CF_Scripts')x"},
      {"script-compile", R"x(ErrorMessage: Can't compile "World" script module!)x"},
      {"rpt-no-entry", R"x(ErrorMessage: No entry 'bin\config.bin/CfgVehicles/TraderCoin.scope'.)x"},
      {"rpt-cannot-load-texture", R"x(ErrorMessage: Cannot load texture trader\data\coin_co.paa.)x"},
      {"script-null-pointer", R"x(ErrorMessage: NULL pointer to instance. Class: 'PlayerBase' Function: 'EEHitBy')x"},
      {"crash-access-violation", R"x(Exception code: C0000005 ACCESS_VIOLATION at 7FF6A2E1B3C4)x"},
      {"crash-out-of-memory", R"x(ErrorMessage: Out of memory (requested 268435456 bytes))x"},
      {"crash-dxgi", R"x(ErrorMessage: DXGI_ERROR_DEVICE_REMOVED)x"},
      {"crash-missing-dll", R"x(ErrorMessage: Cannot load library 'XAPOFX1_5.dll')x"},
      {"launch-steam-api", R"x(ErrorMessage: SteamAPI_Init() failed; Steam is not running)x"},
      {"load-wait-for-host", R"x(Error thrown: (Disconnected while waiting for host))x"},
      {"launch-experimental-mods", R"x(Error thrown: (Workshop mods of the stable game can't be loaded by DayZ Experimental))x"},
      {"access-queue", R"x(Error thrown: (Waiting in the login queue, position 14 of 30))x"},
      {"crash-generic", R"x(ENGINE (F): Crashed)x"},
      {"crash-error-dialog", R"x(ErrorMessage: Error during loading of world 'chernarusplus')x"},
      {"crash-purecall", R"x(===Purecall!===)x"},
      {"crash-heap-corruption", R"x(Exception code: C0000374 STATUS_HEAP_CORRUPTION at 7FFC1E2DF1A9)x"},
      {"script-server-only-call", R"x(Error thrown: (SCRIPT (E): Function 'SetAllowDamage' can only be called on the server))x"},
      {"script-storage-mismatch", R"x(Error thrown: (SCRIPT (E): OnStoreLoad failed for item 'TraderCoin' (storage version 131)))x"},
      {"script-editor-object-missing", R"x(Error thrown: (SCRIPT (E): EditorLoader: cannot create object 'Land_Castle_Tower2', type not found))x"},
      {"script-mod-web-api", R"x(Error thrown: (SCRIPT (E): RestApi: request failed (CURL error 60)))x"},
      {"script-model-memory-point", R"x(Error thrown: (SCRIPT (E): Memory point 'light_1' not found in model 'TraderCar'))x"},
      {"script-particle-missing", R"x(Error thrown: (SCRIPT (E): ParticleManager: cannot find particle 'graphics/particles/trader_smoke.ptc'))x"},
      {"script-weapon-state", R"x(Error thrown: (SCRIPT (E): [wpnfsm] Weapon 'M4A1' reached an invalid state))x"},
      {"script-mod-bug", R"x(Error thrown: (SCRIPT (E): Index out of range (5 >= 5) in 'TraderPlus/scripts/4_World/trader.c'))x"},
      {"script-error-other", R"x(Error thrown: (SCRIPT (E): Undefined variable 'traderZone'))x"},
      {"script-load-error", R"x(Error thrown: (SCRIPT (E): Can't load module 'JM/CF/Scripts/3_Game'))x"},
      {"rpt-config-warning", R"x(Error thrown: (Updating base class Inventory_Base->Clothing, by TraderPlus\config.bin/CfgVehicles/TraderCoin/))x"},
  };
  std::set<std::string> covered;
  for (const auto& row : rows) {
    // With the time in front, a pattern can't count on standing at the start of the text.
    const std::string line = std::string("18:42:57.441 ") + row.line;
    // Takes the whole route: reading the code, matching, overrides and the rank of generic
    // entries. A pattern that is too broad in one entry can therefore show up as a wrong id in
    // another entry's row.
    auto d = analyse_rpt(line);
    // Stops the test before d is read without a value.
    ASSERT_TRUE(d) << row.id << ": " << line;
    EXPECT_EQ(d->id, row.id) << line;
    // Checked apart, because the code could lead to the right entry even if the patterns had
    // stopped working. std::nullopt holds back the code, though its digits are still in the line.
    EXPECT_TRUE(tarnwick::game_logs::entry_matches(entry(row.id), std::nullopt, line)) << row.id << ": patterns alone";
    covered.insert(row.id);
  }
  // Every entry that can match at all has its line.
  for (const auto& e : issue_catalogue()) {
    // Skips the 6 silent entries and rpt-cannot-open-object, which lost its pattern at load.
    if (e.codes.empty() && e.patterns.empty()) continue;
    EXPECT_TRUE(covered.contains(e.id)) << e.id << " has no line";
  }
  // This is 93 - 6 - 1. covered is a set, so two rows for one entry would count once.
  EXPECT_EQ(covered.size(), 86u);
}

TEST(IssueCatalogue, OverridesHideWhatTheMoreSpecificEntryExplains) {
  const auto& c = issue_catalogue();
  struct Case {
    // In lower case, as loaded entries hold their codes; the line keeps the letters of the log.
    std::optional<std::string> code;
    std::string line;
    // matching holds what the code or the patterns hit, in catalogue order; kept holds what
    // remains once the overrides are applied.
    std::vector<std::string> matching, kept;
  };
  // In the second row the code 0x000400f0 belongs to be-kick-generic and the words "Admin Kick"
  // lead to kick-admin. Both match, and kick-admin names the other in its overrides, so it alone
  // stays. In the out-of-memory row crash-error-dialog goes the same way.
  const Case cases[] = {
      {"0x00040001", "Error thrown: 0x00040001 (Admin Kick (Server restart))", {"kick-server-restart", "kick-admin"},
       {"kick-server-restart"}},
      {"0x000400f0", "Error thrown: 0x000400F0 (BattlEye: Admin Kick (griefing))", {"kick-admin", "be-kick-generic"},
       {"kick-admin"}},
      {std::nullopt, "Exception code: C0000005 ACCESS_VIOLATION at 7FF6A2E1B3C4 ENGINE (F): Crashed",
       {"crash-access-violation", "crash-generic"}, {"crash-access-violation"}},
      {std::nullopt, "ErrorMessage: Out of memory", {"crash-out-of-memory", "crash-error-dialog"},
       {"crash-out-of-memory"}},
      {std::nullopt, "ENGINE (F): Crashed", {"crash-generic"}, {"crash-generic"}},
      {std::nullopt, "ENGINE (F): crashed", {}, {}},  // that pattern matches letter case exactly
      {"0x0001000a", "Error thrown: 0x0001000a (Wrong password)", {"conn-password"}, {"conn-password"}},
  };
  for (const auto& k : cases) {
    // The result holds pointers into the catalogue, not copies, so the catalogue has to outlive
    // it.
    auto m = matching_entries(c, k.code, k.line);
    EXPECT_EQ(ids(m), k.matching) << k.line;
    // drop_overridden is given the matches alone, neither code nor line, so matching has to come
    // first.
    EXPECT_EQ(ids(drop_overridden(m)), k.kept) << k.line;
  }
  // A hiding entry hides only while it matches itself.
  EXPECT_EQ(ids(drop_overridden({&entry("kick-admin"), &entry("be-kick-generic")})), std::vector<std::string>{"kick-admin"});
  // Ten catalogue entries name be-kick-generic in their overrides, yet none of them is in this
  // list, so it stays.
  EXPECT_EQ(ids(drop_overridden({&entry("be-kick-generic")})), std::vector<std::string>{"be-kick-generic"});
}

TEST(ReadIssueEntry, MissingAndMistypedKeysTakeTheirDefaults) {
  // Several keys are wrong at once: title is a number, the lists hold items of other types,
  // overrides and generic are strings. None of this throws or spoils the keys beside it.
  auto e = read_issue_entry(Json::parse(R"({"id":"x","title":7,"fix_steps":["a",1,"b"],
      "match":{"codes":["0xAB00CD01",2],"text":["(?i)fine","(?<=x)refused","(unclosed"]},
      "overrides":"kick-admin","generic":"true"})"));
  EXPECT_EQ(e.id, "x");
  EXPECT_EQ(e.title, "");
  // Items of the wrong type are left out one by one; the good ones around them keep their order.
  EXPECT_EQ(e.fix_steps, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(e.who_fixes, "player");
  EXPECT_EQ(e.codes, std::vector<std::string>{"0xab00cd01"});
  // "(?<=x)" is a look-behind, which RE2 doesn't support, and "(unclosed" lacks its closing
  // parenthesis, so one pattern of three remains.
  ASSERT_EQ(e.patterns.size(), 1u) << "patterns RE2 refuses are left out";
  EXPECT_EQ(e.patterns[0]->pattern(), "(?i)fine");
  // A bare string isn't taken as a list of one.
  EXPECT_TRUE(e.overrides.empty());
  EXPECT_FALSE(e.generic) << "only the JSON value true makes an entry generic";
  // An empty string is still a string, so it stands. The default "player" replaces a missing key
  // or a value of another type, such as the null on the next line.
  EXPECT_EQ(read_issue_entry(Json::parse(R"({"who_fixes":""})")).who_fixes, "");
  EXPECT_EQ(read_issue_entry(Json::parse(R"({"who_fixes":null})")).who_fixes, "player");
  // "match" has to be an object; a list in its place gives no codes, even though it holds one.
  EXPECT_EQ(read_issue_entry(Json::parse(R"({"match":["0x0001000a"]})")).codes.size(), 0u);

  // A value that isn't an object becomes a blank entry, not an error.
  const auto blank = read_issue_entry(Json::parse("[1,2]"));
  EXPECT_TRUE(blank.id.empty());
  // Having no codes and no patterns means no match: even a code that conn-password lists doesn't
  // reach the blank entry.
  EXPECT_FALSE(tarnwick::game_logs::entry_matches(blank, "0x0001000a", "Error thrown: 0x0001000a"));
}

TEST(ReadIssueCatalogue, OnlyAnEntriesListGivesEntries) {
  EXPECT_TRUE(read_issue_catalogue(R"({"entries":{"id":"x"}})").empty());
  // JSON that breaks off gives an empty catalogue instead of an exception.
  EXPECT_TRUE(read_issue_catalogue("{\"entries\": [").empty());
  EXPECT_TRUE(read_issue_catalogue("[]").empty());
  EXPECT_TRUE(read_issue_catalogue(R"({"other":[]})").empty());
  auto c = read_issue_catalogue(R"({"entries":[{"id":"a"},"not an object",{"id":"b"}]})");
  ASSERT_EQ(c.size(), 3u);
  // The bad item keeps its place as a blank entry, so those after it don't shift: b is at index 2.
  EXPECT_EQ(c[1].id, "");
  EXPECT_EQ(c[2].id, "b");
}

}  // namespace
