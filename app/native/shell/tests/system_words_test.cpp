#include "shell/system_words.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace {

namespace words = tarnwick::system_words;

// This build's words name this system's parts, never Windows's.
TEST(SystemWords, TheLinuxBuildNamesNoWindowsPart) {
  for (std::string_view text : {words::kGameStartFailed, words::kSteamNotStarted, words::kFileManager,
                                words::kFileManagerFailed, words::kCloseRefused, words::kStillClosing,
                                words::kSystemSaid})
    for (std::string_view windows_part : {"Windows", "Explorer", "Start menu", "Task Manager"})
      EXPECT_EQ(text.find(windows_part), std::string_view::npos) << text;
}

}  // namespace
