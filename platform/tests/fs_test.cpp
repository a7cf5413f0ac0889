/*
 * Exercises the file helpers of platform/fs.hpp on real temporary folders: atomic writing,
 * recognising and clearing temporary files left behind, and the bounded ways of reading. Writes go
 * to a file named after the target, ".tmp-", the writer's process id and a counter, which then
 * replaces the target. The clean-up tests build such names by hand with ids of dead and running
 * processes. Failures are brought about by passing a substitute set of file calls to
 * write_file_atomic.
 */
#include "platform/fs.hpp"
#include "platform/proc.hpp"
#include "platform/text.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/tests/faulty_files.hpp"

namespace fs = std::filesystem;

namespace {

struct TempDir {
  fs::path path;
  TempDir() {
    // The object's address is part of the name, so two of these alive at once in one process never
    // share a folder.
    path = fs::temp_directory_path() / fs::path("tarnwick-fs-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
};

TEST(WriteFileAtomic, ReplacesContentAndLeavesNoTemporaryFiles) {
  TempDir dir;
  auto target = dir.path / "a.json";
  ASSERT_TRUE(platform::write_file_atomic(target, "old"));
  ASSERT_TRUE(platform::write_file_atomic(target, "new", platform::Durability::kRenameOnly));
  EXPECT_EQ(platform::read_file(target), "new");
  // One entry means the target alone: neither write left its temporary file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

TEST(WriteFileAtomic, MissingFolderIsAnErrorAndTouchesNothing) {
  TempDir dir;
  auto r = platform::write_file_atomic(dir.path / "no" / "a.json", "x");
  EXPECT_FALSE(r);
  EXPECT_FALSE(fs::exists(dir.path / "no"));
}

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// Above the largest process id Linux hands out (2^22): never a running process.
constexpr std::uint32_t kDeadWriter = 4'194'305;

TEST(WriteFileAtomic, AFailedStepKeepsTheTargetAndLeavesNoTemporaryFile) {
  using Step = platform::testing::FaultyFiles::Step;
  // Each step gets a fresh folder, and "old" is written with the ordinary file calls first, so
  // that there is a target to lose when the second write fails.
  for (Step step : {Step::kCreate, Step::kWrite, Step::kFlush, Step::kClose, Step::kReplace}) {
    TempDir dir;
    auto target = dir.path / "a.json";
    ASSERT_TRUE(platform::write_file_atomic(target, "old"));
    platform::testing::FaultyFiles files(step);
    auto r = platform::write_file_atomic(target, std::string(1000, 'n'), platform::Durability::kFlushed, files);
    ASSERT_FALSE(r) << static_cast<int>(step);
    EXPECT_EQ(files.failures(), 1);
    // The message must name the temporary file that was being worked on and carry the system's
    // text for the error.
    EXPECT_NE(r.error().find("a.json.tmp-"), std::string::npos) << r.error();
    EXPECT_NE(r.error().find(std::error_code(EIO, std::system_category()).message()), std::string::npos);
    EXPECT_EQ(platform::read_file(target), "old");
    EXPECT_EQ(names_in(dir.path), std::set<std::string>{"a.json"}) << static_cast<int>(step);
  }
}

TEST(TemporaryFiles, TheWritersNamingIsRecognised) {
  const auto self = platform::current_process_id();
  // An empty target accepts a temporary file of any target; a writer of nullopt means the name is
  // not recognised.
  struct Case {
    std::string name;
    std::string target;
    std::optional<std::uint32_t> writer;
  };
  // The last ".tmp-" is the one that counts: "a.tmp-1.tmp-9-2" belongs to target "a.tmp-1" and
  // writer 9. Both numbers must be there with nothing after them, the id may not be 0, and
  // 99999999999 is refused because it does not fit 32 bits. A name with nothing before ".tmp-" has
  // no target and is refused too.
  const Case cases[] = {
      {"snapshot.json.tmp-123-0", "", 123},
      {"snapshot.json.tmp-123-45", "snapshot.json", 123},
      {"snapshot.json.etag.tmp-7-1", "snapshot.json", std::nullopt},  // another target
      {"snapshot.json.etag.tmp-7-1", "snapshot.json.etag", 7},
      {"a.tmp-1.tmp-9-2", "a.tmp-1", 9},
      {"snapshot.json", "", std::nullopt},
      {"snapshot.json.tmp-", "", std::nullopt},
      {"snapshot.json.tmp-12", "", std::nullopt},
      {"snapshot.json.tmp-12-", "", std::nullopt},
      {"snapshot.json.tmp-x-1", "", std::nullopt},
      {"snapshot.json.tmp-0-1", "", std::nullopt},
      {"snapshot.json.tmp-1-2-3", "", std::nullopt},
      {"snapshot.json.tmp--1-2", "", std::nullopt},
      {"snapshot.json.tmp-99999999999-1", "", std::nullopt},
      {".tmp-5-0", "", std::nullopt},
      {"notes.tmp-5-0.txt", "", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::temporary_file_writer(c.name, c.target), c.writer) << c.name;

  // What the writer itself names its temporary files is recognised as its own.
  TempDir dir;
  std::string seen;
  class Spy final : public platform::FileCalls {
   public:
    std::string* seen;
    // Notes the name the writer chose, then fails, so the write ends here and no file is ever
    // made. That is why the other calls can simply report success.
    std::expected<Handle, std::error_code> create_new(const fs::path& p) override {
      *seen = p.filename().string();
      return std::unexpected(std::error_code(EACCES, std::system_category()));
    }
    std::error_code write_all(Handle, std::string_view) override { return {}; }
    std::error_code flush(Handle) override { return {}; }
    std::error_code close(Handle) override { return {}; }
    std::error_code replace(const fs::path&, const fs::path&) override { return {}; }
    std::error_code remove(const fs::path&) override { return {}; }
  } spy;
  spy.seen = &seen;
  (void)platform::write_file_atomic(dir.path / "x.json", "1", platform::Durability::kFlushed, spy);
  // Ties the two sides together: if the writer's naming changed without the recogniser, stale
  // files would no longer be found.
  EXPECT_EQ(platform::temporary_file_writer(seen, "x.json"), self) << seen;
}

TEST(TemporaryFiles, OnlyThoseOfWritersThatDiedAreRemoved) {
  TempDir dir;
  const auto self = platform::current_process_id();
  const auto parent = static_cast<std::uint32_t>(::getppid());  // runs while this test does
  auto put = [&](const std::string& name) {
    std::ofstream(dir.path / name) << "partial";
    return dir.path / name;
  };
  put(fmt::format("a.json.tmp-{}-0", kDeadWriter));                // its writer is gone
  put(fmt::format("a.json.etag.tmp-{}-3", kDeadWriter));           // likewise
  put(fmt::format("a.json.tmp-{}-1", parent));                     // still writing
  put(fmt::format("a.json.tmp-{}-2", self));                       // this process, writing now
  auto earlier = put(fmt::format("b.json.tmp-{}-9", self));        // an earlier process with this id
  // Both this file and the "-2" one carry this process's id. An age of 400 days shows that this
  // one was written before the process started, by an earlier holder of the id.
  fs::last_write_time(earlier, fs::file_time_type::clock::now() - std::chrono::hours(24 * 400));
  put("notes.txt");
  // The counter is missing, so this is not the writer's naming and the file must stay although the
  // id is dead.
  put(fmt::format("x.tmp-{}", kDeadWriter));
  // The name fits in full and the writer is dead, but it is a folder, and folders are left alone.
  fs::create_directory(dir.path / fmt::format("d.tmp-{}-0", kDeadWriter));

  // Limited to one target first: the others stay.
  platform::remove_stale_temporaries(dir.path, "a.json.etag");
  EXPECT_FALSE(fs::exists(dir.path / fmt::format("a.json.etag.tmp-{}-3", kDeadWriter)));
  EXPECT_TRUE(fs::exists(dir.path / fmt::format("a.json.tmp-{}-0", kDeadWriter)));

  // Without a target the whole folder is cleared: a.json's dead temporary and the old b.json one
  // go now.
  platform::remove_stale_temporaries(dir.path);
  EXPECT_EQ(names_in(dir.path), (std::set<std::string>{
                                    fmt::format("a.json.tmp-{}-1", parent),
                                    fmt::format("a.json.tmp-{}-2", self),
                                    "notes.txt",
                                    fmt::format("x.tmp-{}", kDeadWriter),
                                    fmt::format("d.tmp-{}-0", kDeadWriter),
                                }));
  platform::remove_stale_temporaries(dir.path / "missing");  // nothing to do, nothing fails
}

TEST(WriteFileAtomic, ClearsWhatADeadWriterLeftOfTheSameTarget) {
  TempDir dir;
  std::ofstream(dir.path / fmt::format("t.json.tmp-{}-3", kDeadWriter)) << "partial";
  // A temporary file of another target, equally dead. A write clears up only for its own target,
  // so this one stays.
  std::ofstream(dir.path / fmt::format("u.json.tmp-{}-3", kDeadWriter)) << "partial";
  ASSERT_TRUE(platform::write_file_atomic(dir.path / "t.json", "whole"));
  EXPECT_EQ(names_in(dir.path),
            (std::set<std::string>{"t.json", fmt::format("u.json.tmp-{}-3", kDeadWriter)}));
}

TEST(ReadFile, LimitAndMissing) {
  TempDir dir;
  ASSERT_TRUE(platform::write_file_atomic(dir.path / "f", "12345"));
  // The limit is inclusive: five bytes pass a limit of 5. With a limit of 4 the result is nullopt,
  // not the first four bytes, so a caller never takes a cut file for a whole one.
  EXPECT_EQ(platform::read_file(dir.path / "f", 5), "12345");
  EXPECT_EQ(platform::read_file(dir.path / "f", 4), std::nullopt);
  EXPECT_EQ(platform::read_file(dir.path / "missing"), std::nullopt);
  EXPECT_EQ(platform::read_file(dir.path), std::nullopt);
}

TEST(ReadFilePieces, HandsOverTheWholeFileInPiecesOfTheGivenSize) {
  TempDir dir;
  ASSERT_TRUE(platform::write_file_atomic(dir.path / "f", "1234567"));
  std::vector<std::string> pieces;
  EXPECT_TRUE(platform::read_file_pieces(dir.path / "f", 3, [&](std::string_view p) { pieces.emplace_back(p); }));
  // Seven bytes in pieces of three give 3 + 3 + 1; the last piece is short and not padded.
  EXPECT_EQ(pieces, (std::vector<std::string>{"123", "456", "7"}));
  ASSERT_TRUE(platform::write_file_atomic(dir.path / "empty", ""));
  pieces.clear();
  // An empty file is a success without a single call, so a caller can't rely on being called at
  // least once.
  EXPECT_TRUE(platform::read_file_pieces(dir.path / "empty", 3, [&](std::string_view p) { pieces.emplace_back(p); }));
  EXPECT_TRUE(pieces.empty());
  // Neither a missing file nor a folder can be read.
  EXPECT_FALSE(platform::read_file_pieces(dir.path / "missing", 3, [](std::string_view) {}));
  EXPECT_FALSE(platform::read_file_pieces(dir.path, 3, [](std::string_view) {}));
}

}  // namespace

namespace {

TEST(ReadFileHead, AtMostTheGivenBytesOfARegularFileOnly) {
  TempDir dir;
  ASSERT_TRUE(platform::write_file_atomic(dir.path / "f", "0123456789"));
  // Unlike the limit of read_file, a longer file is cut here: 4 of its 10 bytes come back. Asking
  // for 100 gives the 10 there are.
  EXPECT_EQ(platform::read_file_head(dir.path / "f", 4), "0123");
  EXPECT_EQ(platform::read_file_head(dir.path / "f", 100), "0123456789");
  EXPECT_FALSE(platform::read_file_head(dir.path, 4));
  EXPECT_FALSE(platform::read_file_head(dir.path / "missing", 4));
  // A fifo in a file's place is refused at once instead of waiting for a writer.
  ASSERT_EQ(::mkfifo((dir.path / "pipe").c_str(), 0600), 0);
  EXPECT_FALSE(platform::read_file_head(dir.path / "pipe", 4));
}

}  // namespace
