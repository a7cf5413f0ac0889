/*
 * Checks the Exec quoting with a table of paths, then runs whole registrations against real files
 * in a throwaway folder. Both XDG variables point into that folder before the first call, which
 * keeps the user's own entry and mimeapps.list out of it. The second test is one sequence: each
 * registration meets the files left by the steps before it, so their order matters.
 */
#include "platform/desktop/url_scheme.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/fs.hpp"

namespace platform::desktop {
namespace {

namespace fs = std::filesystem;

TEST(UrlScheme, ExecValueQuotesThePathByTheDesktopEntryRules) {
  struct Case {
    const char* path;
    const char* want;
  };
  // The wanted values are raw strings, so each backslash shown is one in the file: a single
  // backslash in the path ends up as four.
  const Case cases[] = {
      {"/opt/tarnwick/tarnwick", R"("/opt/tarnwick/tarnwick" %u)"},
      {"/home/a b/tarnwick", R"("/home/a b/tarnwick" %u)"},
      {"/x/100%/t", R"("/x/100%%/t" %u)"},
      {"/x/$HOME/t", R"("/x/\\$HOME/t" %u)"},
      {"/x/say\"hi\"/t", R"("/x/say\\"hi\\"/t" %u)"},
      {"/x/back\\slash/t", R"("/x/back\\\\slash/t" %u)"},
      {"/x/`cmd`/t", R"("/x/\\`cmd\\`/t" %u)"},
  };
  for (const auto& c : cases) EXPECT_EQ(desktop_exec_value(c.path), c.want) << c.path;
}

TEST(UrlScheme, RegistersTheEntryAndKeepsOtherDefaults) {
  auto home = fs::temp_directory_path() / "tarnwick-scheme-test";
  // Clears what an aborted earlier run may have left.
  fs::remove_all(home);
  // Only config is made here, because the ofstream below can't create folders; data is left for
  // the registration to create.
  fs::create_directories(home / "config");
  ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  // The unnamed stream closes at the end of this statement, so the text is on disk before the
  // registration reads it.
  std::ofstream(home / "config" / "mimeapps.list")
      << "[Default Applications]\ntext/html=firefox.desktop\nx-scheme-handler/tarnwick=old.desktop\n";

  ASSERT_TRUE(register_url_scheme("tarnwick", "com.tarnwick.launcher", "Tarnwick", "/opt/t w/tarnwick"));
  auto entry = read_file(home / "data" / "applications" / "com.tarnwick.launcher.desktop");
  ASSERT_TRUE(entry);
  // The leading line break pins the match to the start of a line, and the path's space shows that
  // it stays within one quoted argument.
  EXPECT_NE(entry->find("\nExec=\"/opt/t w/tarnwick\" %u\n"), std::string::npos) << *entry;
  EXPECT_NE(entry->find("\nMimeType=x-scheme-handler/tarnwick;\n"), std::string::npos) << *entry;
  auto list = read_file(home / "config" / "mimeapps.list").value_or("");
  EXPECT_NE(list.find("text/html=firefox.desktop"), std::string::npos) << list;
  EXPECT_NE(list.find("x-scheme-handler/tarnwick=com.tarnwick.launcher.desktop"), std::string::npos) << list;
  // The earlier handler must be replaced, not kept beside the new one.
  EXPECT_EQ(list.find("old.desktop"), std::string::npos) << list;

  // Rewritten at every start: a moved program takes the links over.
  ASSERT_TRUE(register_url_scheme("tarnwick", "com.tarnwick.launcher", "Tarnwick", "/new/tarnwick"));
  entry = read_file(home / "data" / "applications" / "com.tarnwick.launcher.desktop");
  EXPECT_NE(entry->find("Exec=\"/new/tarnwick\" %u"), std::string::npos);

  // A file where the applications folder should be: the first failure is reported.
  fs::remove_all(home / "data");
  fs::create_directories(home / "data");
  // With a plain file of that name, creating the folder fails before any entry is written.
  std::ofstream(home / "data" / "applications") << "x";
  EXPECT_FALSE(register_url_scheme("tarnwick", "com.tarnwick.launcher", "Tarnwick", "/new/tarnwick"));
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("XDG_CONFIG_HOME");
  fs::remove_all(home);
}

}  // namespace
}  // namespace platform::desktop
