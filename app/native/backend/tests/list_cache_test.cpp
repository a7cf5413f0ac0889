/*
 * Exercises the disk cache of JSON documents and their entity tags against real files in a scratch
 * folder. A document and its tag are two files side by side, so much of the checking is that a
 * store, a drop, a failed write or a killed process can't leave a tag next to a document it
 * doesn't describe. Tests act through the cache calls, then look at the files themselves to see
 * what was really written. The crash test reruns this same binary as a child process, which learns
 * the folder from an environment variable.
 */
#include "backend/list_cache.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <thread>

#include "platform/tests/scratch_dir.hpp"
#include "platform/process.hpp"
#include "platform/fs.hpp"
#include "platform/tests/eventually.hpp"
#include "platform/tests/faulty_files.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using platform::testing::ScratchDir;

// Members are initialised in order, and store takes its path from tmp, so tmp has to stay first.
// The cache folder sits two levels down and nothing creates it here, which lets tests show that
// reading makes no folder and that storing does.
struct CacheTest : ::testing::Test {
  ScratchDir tmp;
  CacheStore store{tmp.path / "app" / "cache"};

  // Writes past the cache's own checks, which is how tests plant oversized, empty or malformed
  // files. A failed ASSERT in here leaves this helper but not the test that called it.
  void put(const fs::path& p, std::string_view bytes) {
    fs::create_directories(p.parent_path());
    ASSERT_TRUE(platform::write_file_atomic(p, bytes));
  }
  fs::path doc(CacheKind k = CacheKind::kSnapshot) const { return document_path(store, k); }
  fs::path tag(CacheKind k = CacheKind::kSnapshot) const { return etag_path(store, k); }
  void age_by(const fs::path& p, std::chrono::seconds by) {
    fs::last_write_time(p, fs::file_time_type::clock::now() - by);
  }
};

TEST_F(CacheTest, KindsAreExactNames) {
  EXPECT_EQ(cache_kind("snapshot"), CacheKind::kSnapshot);
  EXPECT_EQ(cache_kind("mods"), CacheKind::kMods);
  // The match is on the whole name: other case, an added extension, a trailing space and the empty
  // name each miss, and all three entry points give the same error.
  for (std::string_view which : {"Snapshot", "MODS", "snapshot.json", "mods ", ""}) {
    EXPECT_EQ(cache_kind(which).error(), fmt::format("unknown cache kind: {}", which));
    EXPECT_EQ(read_cache(store, which).error(), fmt::format("unknown cache kind: {}", which));
    EXPECT_EQ(drop_cache(store, which).error(), fmt::format("unknown cache kind: {}", which));
  }
  EXPECT_EQ(doc().filename(), "snapshot.json");
  EXPECT_EQ(tag(CacheKind::kMods).filename(), "mods.json.etag");
  // Neither the failed reads and drops nor working out a path may create the cache folder.
  EXPECT_FALSE(fs::exists(store.dir));
}

TEST_F(CacheTest, ThePageReadsEachDocumentAtOneAddressOfItsOwn) {
  EXPECT_EQ(cache_kind_of_page_path("/cache/snapshot.json"), CacheKind::kSnapshot);
  EXPECT_EQ(cache_kind_of_page_path("/cache/mods.json"), CacheKind::kMods);
  // Nothing is normalised or stripped before the match. A path with "..", a doubled slash or a
  // query misses even where it would resolve to a real document, and the tag file has no address
  // at all.
  for (std::string_view path : {"/cache/snapshot.json.etag", "/cache/", "/cache/../cache/mods.json", "/snapshot.json",
                                "/cache/Snapshot.json", "cache/mods.json", "/cache/mods.json/", "/cache//mods.json",
                                "/cache/mods.json?x=1"})
    EXPECT_EQ(cache_kind_of_page_path(path), std::nullopt) << path;
}

TEST_F(CacheTest, StoresTheExactBytesAndCreatesTheFolder) {
  // The odd spacing, "b" before "a", 1.50 and the escaped letter would not all survive being
  // parsed and written out again, so equality below means the bytes were stored as they came.
  const std::string bytes = "  {\"b\": 1,\n \"a\": [1.50, \"\\u00e9\"]}\n";
  ASSERT_EQ(store_cache_file(store, CacheKind::kMods, bytes, "\"v1\""), StoreOutcome::kStored);
  EXPECT_EQ(read_cache(store, "mods"), bytes);
  EXPECT_EQ(platform::read_file(tag(CacheKind::kMods)), "\"v1\"");
  EXPECT_EQ(read_etag(store, CacheKind::kMods), "\"v1\"");
  EXPECT_EQ(read_cache(store, "snapshot"), "");  // the other kind is untouched
}

TEST_F(CacheTest, OnlyOneWellFormedJsonValueIsStored) {
  // Exactly at the limit, a nest of empty arrays passes; one more pair of brackets around the same
  // text is refused.
  std::string deep_ok = std::string(kJsonDepthLimit, '[') + std::string(kJsonDepthLimit, ']');
  std::string too_deep = "[" + deep_ok + "]";
  struct Case {
    std::string bytes;
    bool stored;
  };
  // One JSON value of any type will do, with whitespace around it. A second value, trailing text,
  // a trailing comma, a byte that isn't UTF-8 and a NUL are refused. The lengths 3 and 6 are given
  // because a std::string built from the bare literal would end at the NUL.
  const Case cases[] = {
      {"{}", true},
      {" \t\r\n[1] \n", true},
      {"\"text\"", true},
      {"0", true},
      {deep_ok, true},
      {too_deep, false},
      {"", false},
      {"   ", false},
      {"[1] [2]", false},
      {"{} x", false},
      {"<html></html>", false},
      {"{\"a\":1,}", false},
      {"\"\xff\"", false},
      {"[1", false},
      {std::string("{}\0", 3), false},
      {std::string("[\"a\0\"]", 6), false},
  };
  for (const auto& c : cases) {
    // Each case starts with no files, so a refused one has to leave both absent instead of passing
    // on what the case before stored.
    remove_cache_file(store, CacheKind::kSnapshot);
    auto outcome = store_cache_file(store, CacheKind::kSnapshot, c.bytes, "\"t\"");
    // Refusing bad bytes is an ordinary outcome, not an error, so a value must come back for every
    // case.
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(*outcome == StoreOutcome::kStored, c.stored) << c.bytes.substr(0, 40);
    EXPECT_EQ(fs::exists(doc()), c.stored) << c.bytes.substr(0, 40);
    EXPECT_EQ(fs::exists(tag()), c.stored) << c.bytes.substr(0, 40);
  }
}

TEST_F(CacheTest, ThirtyTwoMebibytesIsTheLimitBothWays) {
  // Two brackets around n - 2 spaces make exactly n bytes of valid JSON, so size alone decides. n
  // must be at least 2, or the unsigned subtraction wraps.
  auto sized = [](std::uint64_t n) { return "[" + std::string(n - 2, ' ') + "]"; };
  ASSERT_EQ(store_cache_file(store, CacheKind::kSnapshot, sized(kCacheDocumentLimit), std::nullopt), StoreOutcome::kStored);
  EXPECT_EQ(read_cache(store, "snapshot")->size(), kCacheDocumentLimit);

  EXPECT_EQ(store_cache_file(store, CacheKind::kSnapshot, sized(kCacheDocumentLimit + 1), std::nullopt), StoreOutcome::kRefused);
  EXPECT_EQ(fs::file_size(doc()), kCacheDocumentLimit);  // the refused one wrote nothing
  // Planted directly, since the store would refuse it. The reader applies the same limit and
  // answers with the empty string, as it does for a document that isn't there.
  put(doc(), sized(kCacheDocumentLimit + 1));
  EXPECT_EQ(read_cache(store, "snapshot"), "");
}

TEST_F(CacheTest, EntityTagRules) {
  // 255 bytes is the longest tag that is both written and read back.
  const std::string tag255(255, 't');
  ASSERT_EQ(store_cache_file(store, CacheKind::kSnapshot, "{}", tag255), StoreOutcome::kStored);
  EXPECT_EQ(read_etag(store, CacheKind::kSnapshot), tag255);

  // One byte too long: not written, the old tag goes, the document is still stored.
  ASSERT_EQ(store_cache_file(store, CacheKind::kSnapshot, "[1]", tag255 + "t"), StoreOutcome::kStored);
  EXPECT_FALSE(fs::exists(tag()));
  EXPECT_EQ(read_cache(store, "snapshot"), "[1]");

  // Written as sent, read trimmed.
  ASSERT_EQ(store_cache_file(store, CacheKind::kSnapshot, "{}", " \"x\"\r\n"), StoreOutcome::kStored);
  EXPECT_EQ(platform::read_file(tag()), " \"x\"\r\n");
  EXPECT_EQ(read_etag(store, CacheKind::kSnapshot), "\"x\"");

  struct Case {
    std::string file;
    std::optional<std::string> read;
  };
  // Trimming covers Unicode spaces such as U+00A0 and U+3000, and the length is judged afterwards:
  // the file of 257 bytes passes because 255 remain. A tag that is blank, not UTF-8 or still too
  // long reads as none.
  const Case cases[] = {
      {"W/\"abc\"\n", "W/\"abc\""},
      {"\u00a0\"a\"\u3000", "\"a\""},
      {"   \n", std::nullopt},
      {"\"\xff\"", std::nullopt},
      {" " + tag255 + " ", tag255},
      {tag255 + "t", std::nullopt},
  };
  for (const auto& c : cases) {
    put(tag(), c.file);
    EXPECT_EQ(read_etag(store, CacheKind::kSnapshot), c.read) << c.file;
  }

  // No document, no tag; an empty document still counts as there.
  put(tag(), "\"a\"");
  put(doc(), "");
  EXPECT_EQ(read_etag(store, CacheKind::kSnapshot), "\"a\"");
  EXPECT_EQ(read_cache(store, "snapshot"), "");
  // The tag file is still on disk after this, so it is the missing document that hides it.
  fs::remove(doc());
  EXPECT_EQ(read_etag(store, CacheKind::kSnapshot), std::nullopt);
}

TEST_F(CacheTest, AgesTouchAndInfo) {
  nlohmann::ordered_json info = cache_info(store);
  // A missing document has the age null, not 0, which would mean fresh. Comparing the dumped text
  // also fixes the key names and their order.
  EXPECT_EQ(info.dump(), R"({"snapshotAgeSecs":null,"modsAgeSecs":null})");

  ASSERT_EQ(store_cache_file(store, CacheKind::kSnapshot, "{}", std::nullopt), StoreOutcome::kStored);
  ASSERT_EQ(store_cache_file(store, CacheKind::kMods, "{}", std::nullopt), StoreOutcome::kStored);
  const auto now = fs::file_time_type::clock::now();
  fs::last_write_time(doc(), now - std::chrono::milliseconds(400'900));
  // A file can carry a time ahead of the clock, for instance after the clock was set back. Its age
  // must read as 0, not as a negative or wrapped number.
  fs::last_write_time(doc(CacheKind::kMods), now + std::chrono::hours(1));
  EXPECT_EQ(cache_age(store, CacheKind::kSnapshot, now), 400u);  // whole seconds, rounded down
  EXPECT_EQ(cache_age(store, CacheKind::kMods, now), 0u);        // in the future
  info = cache_info(store);
  // cache_info is given no time and reads the clock itself, so the age may have grown past 400 by
  // now.
  EXPECT_GE(info["snapshotAgeSecs"].get<std::uint64_t>(), 400u);

  touch_cache_file(store, CacheKind::kSnapshot);
  EXPECT_LE(*cache_age(store, CacheKind::kSnapshot), 1u);
  EXPECT_EQ(read_cache(store, "snapshot"), "{}");

  remove_cache_file(store, CacheKind::kSnapshot);
  touch_cache_file(store, CacheKind::kSnapshot);
  EXPECT_FALSE(fs::exists(doc()));  // touching never creates
}

TEST_F(CacheTest, DropRemovesDocumentAndTag) {
  ASSERT_EQ(store_cache_file(store, CacheKind::kMods, "{}", "\"t\""), StoreOutcome::kStored);
  EXPECT_TRUE(drop_cache(store, "mods"));
  EXPECT_FALSE(fs::exists(doc(CacheKind::kMods)));
  EXPECT_FALSE(fs::exists(tag(CacheKind::kMods)));
  EXPECT_TRUE(drop_cache(store, "mods"));  // nothing there: still fine
  EXPECT_FALSE(fs::exists(store.dir / ".." / "cache" / "mods.json"));
}

TEST_F(CacheTest, AReaderSeesTheOldOrTheNewDocumentNeverAPart) {
  // The two documents differ in length and in their last digit, so a cut or mixed read equals
  // neither. Megabytes of padding stretch each write, giving the reader a real chance to land
  // inside one.
  const std::string old_doc = "[" + std::string(4 << 20, ' ') + "0]";
  const std::string new_doc = "[" + std::string(8 << 20, ' ') + "1]";
  // Stored without a tag, which is why the folder must hold exactly one file at the end.
  ASSERT_EQ(store_cache_file(store, CacheKind::kSnapshot, old_doc, std::nullopt), StoreOutcome::kStored);
  std::atomic<bool> done{false};
  std::atomic<int> torn{0}, reads{0};
  std::thread reader([&] {
    while (!done) {
      auto got = read_cache_file(store, CacheKind::kSnapshot);
      ++reads;
      // A failed read counts as torn too: the document has to be there at every moment, also while
      // it is being replaced.
      if (!got || (*got != old_doc && *got != new_doc)) ++torn;
    }
  });
  // Even rounds write the new document and odd ones the old, so every store replaces a different
  // document, starting from the old one on disk.
  for (int k = 0; k < 6; ++k)
    ASSERT_EQ(store_cache_file(store, CacheKind::kSnapshot, k % 2 ? old_doc : new_doc, std::nullopt), StoreOutcome::kStored);
  // Must come before the join, as the reader loops until it sees this.
  done = true;
  reader.join();
  EXPECT_EQ(torn, 0) << "of " << reads << " reads";
  // And no temporary file stays behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(store.dir), fs::directory_iterator()), 1);
}

// Runs only inside the crash test below, as its child: stores documents
// until it is killed.
TEST(CacheCrashChild, DISABLED_StoresUntilKilled) {
  // Without the variable there is no folder to write to, so a run that merely includes disabled
  // tests skips here and doesn't enter the endless loop.
  const char* dir = std::getenv("TARNWICK_TEST_CRASH_DIR");
  if (!dir) GTEST_SKIP();
  CacheStore store{dir};
  const std::string doc = "[" + std::string(4 << 20, ' ') + "1]";
  std::printf("storing\n");
  // Output to a pipe is normally held in a buffer, and this process never exits normally to empty
  // it. Without the flush the parent would not see the line it waits for.
  std::fflush(stdout);
  for (;;) (void)store_cache_file(store, CacheKind::kSnapshot, doc, "\"new\"");
}

TEST_F(CacheTest, AProcessKilledMidWriteLeavesAWholeDocument) {
  const std::string old_doc = "[\"old\"]";
  const std::string new_doc = "[" + std::string(4 << 20, ' ') + "1]";
  // Each store validates, then writes; the kill lands at a different point
  // of that cycle in each round.
  for (int round = 0; round < 12; ++round) {
    // Puts back a known pair, the old document with the old tag, whatever the kill in the round
    // before left.
    ASSERT_EQ(store_cache_file(store, CacheKind::kSnapshot, old_doc, "\"old\""), StoreOutcome::kStored);
    ::setenv("TARNWICK_TEST_CRASH_DIR", store.dir.c_str(), 1);
    // The child is this same test binary, told to run just the storing test. That test is disabled
    // to keep it out of ordinary runs, hence the extra flag. The variable is set only around the
    // start: the child inherits it, and later tests don't see it.
    auto child = platform::ChildProcess::start(
        {.argv = {"/proc/self/exe", "--gtest_also_run_disabled_tests",
                  "--gtest_filter=CacheCrashChild.DISABLED_StoresUntilKilled"},
         .end_with_starter = true,
         .stop_grace = std::chrono::seconds(2)});
    ::unsetenv("TARNWICK_TEST_CRASH_DIR");
    ASSERT_TRUE(child) << child.error();
    std::optional<std::string> line;
    // The test framework prints lines of its own first, and those are skipped. If no line comes,
    // the loop ends and the check below fails.
    while ((line = child->read_line(platform::testing::kHang)) && *line != "storing") {
    }
    ASSERT_EQ(line, "storing");
    // The remainder is taken before the 5 is added: round 0 waits 5 ms, round 5 waits 40 ms, and
    // round 6 waits 7 ms, from 42 % 40 = 2. The waits stay between 5 and 42 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + round * 7 % 40));
    child->stop();  // no chance to clean up: the signal ends it where it stands

    auto got = read_cache_file(store, CacheKind::kSnapshot);
    ASSERT_TRUE(got);
    EXPECT_TRUE(*got == old_doc || *got == new_doc) << "a document of " << got->size() << " bytes";
    // The tag, when there is one, is the document's own.
    const auto tag = read_etag(store, CacheKind::kSnapshot);
    // Having no tag is allowed, as the kill may fall between the removal of the old tag and the
    // writing of the new one. It costs one unconditional fetch; a wrong tag would keep the wrong
    // document in use.
    if (tag) {
      EXPECT_EQ(*tag, *got == old_doc ? "\"old\"" : "\"new\"");
    }
    // What the killed writer left half-written goes at the next start.
    platform::remove_stale_temporaries(store.dir);
    for (const auto& e : fs::directory_iterator(store.dir))
      EXPECT_FALSE(platform::temporary_file_writer(e.path().filename().string())) << e.path();
  }
}

TEST_F(CacheTest, AnInterruptedStoreNeverPairsADocumentWithAnotherDocumentsTag) {
  using Step = platform::testing::FaultyFiles::Step;
  // Builds a test for whether a path is a temporary file meant for the given target, so a fault
  // can hit the document's write or the tag's alone. The result keeps a view of the name, which
  // must outlive it; the literals below do.
  auto temporary_of = [](std::string_view target) {
    return [target](const fs::path& tmp) { return platform::temporary_file_writer(tmp.filename().string(), target).has_value(); };
  };
  // The tag's write fails once the new document is in place: the document
  // stands without a tag, and the old tag is gone with the old document.
  ASSERT_EQ(store_cache_file(store, CacheKind::kSnapshot, "[\"old\"]", "\"old\""), StoreOutcome::kStored);
  platform::testing::FaultyFiles tag_fails(Step::kReplace, temporary_of("snapshot.json.etag"));
  // Works in the same folder as store but through the failing file operations. Reads go through
  // the plain store, so they show what is really on disk.
  CacheStore faulty{store.dir, &tag_fails};
  EXPECT_FALSE(store_cache_file(faulty, CacheKind::kSnapshot, "[\"new\"]", "\"new\""));
  // Shows that the planted fault was really hit, and hit once, so the failure above isn't some
  // other error.
  EXPECT_EQ(tag_fails.failures(), 1);
  EXPECT_EQ(read_cache(store, "snapshot"), "[\"new\"]");
  EXPECT_FALSE(fs::exists(tag()));
  EXPECT_EQ(read_etag(store, CacheKind::kSnapshot), std::nullopt);

  // The document's write fails: the old document stays, without its tag.
  ASSERT_EQ(store_cache_file(store, CacheKind::kSnapshot, "[\"old\"]", "\"old\""), StoreOutcome::kStored);
  platform::testing::FaultyFiles document_fails(Step::kWrite, temporary_of("snapshot.json"));
  faulty.files = &document_fails;
  EXPECT_FALSE(store_cache_file(faulty, CacheKind::kSnapshot, "[\"new\"]", "\"new\""));
  EXPECT_EQ(read_cache(store, "snapshot"), "[\"old\"]");
  // The old tag goes before the document is written, so a failure in between loses a tag but can't
  // mismatch one.
  EXPECT_EQ(read_etag(store, CacheKind::kSnapshot), std::nullopt);

  // Neither leaves a temporary file behind.
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(store.dir)) names.insert(e.path().filename().string());
  EXPECT_EQ(names, std::set<std::string>{"snapshot.json"});
}

TEST_F(CacheTest, AFailedWriteKeepsTheOldFiles) {
  // A tag file that can't be removed (a folder in its place): nothing is
  // replaced, or the new document would stand beside the old tag.
  ASSERT_EQ(store_cache_file(store, CacheKind::kSnapshot, "[\"old\"]", std::nullopt), StoreOutcome::kStored);
  // The entry inside matters: an empty folder could be deleted like a file, and the removal of the
  // tag would then succeed.
  fs::create_directories(tag() / "x");
  EXPECT_FALSE(store_cache_file(store, CacheKind::kSnapshot, "[\"new\"]", "\"new\""));
  EXPECT_EQ(read_cache(store, "snapshot"), "[\"old\"]");
  fs::remove_all(tag());

  // A file where the cache folder should be: nothing can be written at all.
  CacheStore blocked{tmp.path / "file"};
  put(blocked.dir, "not a folder");
  EXPECT_FALSE(store_cache_file(blocked, CacheKind::kMods, "{}", std::nullopt));
  EXPECT_EQ(platform::read_file(blocked.dir), "not a folder");
}

TEST_F(CacheTest, StoreCommandOnlyInMeasurementMode) {
  ::unsetenv("TARNWICK_MEASURE");
  ::unsetenv("VESTREL_MEASURE");
  EXPECT_EQ(store_cache(store, "snapshot", "{}").error(), "only in development builds");
  EXPECT_EQ(store_cache(store, "Bogus", "{}").error(), "only in development builds");  // before the kind

  ::setenv("TARNWICK_MEASURE", "\xff", 1);  // presence is what counts
  // An old tag is planted because this command takes none. It must be removed, or the new document
  // would be offered to the backend under the old one's tag.
  put(tag(), "\"old\"");
  put(doc(), "{}");
  EXPECT_EQ(store_cache(store, "snapshot", "{\"dev\":true}"), true);
  EXPECT_FALSE(fs::exists(tag()));
  // Refused bytes answer false, while an unknown kind or a failed write is an error, so callers
  // can tell the three results apart.
  EXPECT_EQ(store_cache(store, "snapshot", "not json"), false);
  EXPECT_EQ(read_cache(store, "snapshot"), "{\"dev\":true}");
  EXPECT_EQ(store_cache(store, "Bogus", "{}").error(), "unknown cache kind: Bogus");
  CacheStore blocked{tmp.path / "file"};
  put(blocked.dir, "x");
  auto failed = store_cache(blocked, "mods", "{}");
  ASSERT_FALSE(failed);
  EXPECT_FALSE(failed.error().empty());
  ::unsetenv("TARNWICK_MEASURE");
}

}  // namespace
}  // namespace tarnwick
