// The simulated Steam leaves a finished download on disk as Steam would.
#include <gtest/gtest.h>

#include <filesystem>

#include <fmt/format.h>

#include "platform/fs.hpp"
#include "rig.hpp"
#include "sim_files.hpp"
#include "temp_dir.hpp"

namespace vestrel_steam {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::Rig;
using testing::TempDir;

TEST(SimFiles, TheManifestKeepsOtherItemsAndReplacesItsOwn) {
  const std::string old =
      "\"AppWorkshop\"\n{\n\t\"appid\"\t\t\"221100\"\n\t\"WorkshopItemsInstalled\"\n\t{\n"
      "\t\t\"11\"\n\t\t{\n\t\t\t\"size\"\t\t\"1\"\n\t\t}\n\t\t\"12\"\n\t\t{\n\t\t\t\"size\"\t\t\"2\"\n\t\t}\n\t}\n}\n";
  InstalledFiles item{"/lib", "/lib/x", 12, "T", 500, 1700000123};
  const std::string text = manifest_with_item(old, item);
  EXPECT_EQ(text,
            "\"AppWorkshop\"\n{\n\t\"appid\"\t\t\"221100\"\n\t\"WorkshopItemsInstalled\"\n\t{\n"
            "\t\t\"11\"\n\t\t{\n\t\t\t\"size\"\t\t\"1\"\n\t\t}\n"
            "\t\t\"12\"\n\t\t{\n\t\t\t\"size\"\t\t\"500\"\n\t\t\t\"timeupdated\"\t\t\"1700000123\"\n"
            "\t\t\t\"manifest\"\t\t\"5000000001700000123\"\n\t\t}\n\t}\n"
            "\t\"WorkshopItemDetails\"\n\t{\n\t\t\"12\"\n\t\t{\n\t\t\t\"manifest\"\t\t\"5000000001700000123\"\n"
            "\t\t\t\"timeupdated\"\t\t\"1700000123\"\n\t\t\t\"timetouched\"\t\t\"1700000123\"\n"
            "\t\t\t\"latest_timeupdated\"\t\t\"1700000123\"\n\t\t\t\"latest_manifest\"\t\t\"5000000001700000123\"\n"
            "\t\t}\n\t}\n}\n");
  // Written again, nothing changes; a broken manifest is begun afresh.
  EXPECT_EQ(manifest_with_item(text, item), text);
  EXPECT_EQ(manifest_with_item("\"AppWorkshop\" {", item), manifest_with_item("", item));
}

TEST(SimFiles, AFinishedDownloadLeavesItsFolderAndRecordsInTheLibrary) {
  TempDir dir;
  const fs::path library = dir.path / "SteamLibrary";
  auto s = read_scenario(fmt::format(R"({{"library": "{}", "items": [{{"id": 21, "title": "Trader \"Pro\"",
      "time_updated": 1700000500, "download": {{"bytes": 1000, "takes_ms": 1000}}}}]}})",
                                     library.string()));
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(s->workshop_folder, (library / "steamapps/workshop/content/221100").string());
  Rig rig(*s);
  rig.send(0s, {Op::Download, {21}});
  rig.run();
  ASSERT_EQ(rig.out.all<events::Done>().size(), 1u);

  const fs::path folder = library / "steamapps/workshop/content/221100/21";
  EXPECT_EQ(platform::read_file(folder / "mod.cpp"),
            "name = \"Trader \\\"Pro\\\"\";\npicture = \"\";\nactionName = \"Website\";\n");
  EXPECT_TRUE(fs::is_regular_file(folder / "meta.cpp"));
  EXPECT_TRUE(fs::is_regular_file(folder / "addons/item_21.pbo"));
  auto acf = platform::read_file(library / "steamapps/workshop/appworkshop_221100.acf");
  ASSERT_TRUE(acf);
  EXPECT_NE(acf->find("\"21\"\n\t\t{\n\t\t\t\"size\"\t\t\"1000\"\n\t\t\t\"timeupdated\"\t\t\"1700000500\""),
            std::string::npos)
      << *acf;
}

// The mods scan calls a folder whose files add up to less than the manifest's
// size damaged, so a fresh download must add up to exactly that size.
TEST(SimFiles, TheFolderHoldsTheBytesTheManifestRecords) {
  TempDir dir;
  // {manifest size, bytes in the folder}: an item smaller than its two text
  // files still gets a game file that isn't empty.
  const std::pair<std::uint64_t, std::uint64_t> cases[] = {{4096, 4096}, {840'000'000, 840'000'000}, {1, 0}};
  for (const auto& [size, expected] : cases) {
    SCOPED_TRACE(size);
    const fs::path folder = dir.path / std::to_string(size);
    ASSERT_TRUE(write_installed_item({dir.path, folder, 7, "Seven", size, 1700000000}));
    std::uint64_t bytes = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      if (entry.is_regular_file()) bytes += entry.file_size();
    if (expected) {
      EXPECT_EQ(bytes, expected);
    }
    EXPECT_GT(fs::file_size(folder / "addons/item_7.pbo"), 0u);
  }
}

}  // namespace
}  // namespace vestrel_steam
