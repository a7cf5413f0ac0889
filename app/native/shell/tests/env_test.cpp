#include "shell/env.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

struct EnvCase {
  const char* tarnwick;  // nullptr: unset
  const char* vestrel;
  bool dry_run;
};

void set(const char* name, const char* value) {
  if (value) ::setenv(name, value, 1);
  else ::unsetenv(name);
}

TEST(EnvSetting, DryRunTableWithOlderPrefix) {
  const EnvCase cases[] = {
      {nullptr, nullptr, false},
      {"1", nullptr, true},
      {"true", nullptr, true},
      {nullptr, "true", true},
      {"0", "true", false},  // the TARNWICK_ value wins even when it turns the mode off
      {"True", nullptr, false},
      {"TRUE", nullptr, false},
      {" 1", nullptr, false},
      {"yes", nullptr, false},
      {"", "1", false},
      {"\xff", "1", true},  // not text: falls back to the older name
  };
  for (const auto& c : cases) {
    set("TARNWICK_DRY_RUN", c.tarnwick);
    set("VESTREL_DRY_RUN", c.vestrel);
    EXPECT_EQ(tarnwick::dry_run_enabled(), c.dry_run)
        << (c.tarnwick ? c.tarnwick : "<unset>") << " / " << (c.vestrel ? c.vestrel : "<unset>");
  }
  set("TARNWICK_DRY_RUN", nullptr);
  set("VESTREL_DRY_RUN", nullptr);
}

TEST(EnvSetting, RawReaderKeepsNonTextValue) {
  set("TARNWICK_MEASURE", "\xff\xfe");
  set("VESTREL_MEASURE", "/tmp/m.json");
  EXPECT_EQ(tarnwick::env_setting_os("TARNWICK_MEASURE"), "\xff\xfe");
  EXPECT_EQ(tarnwick::env_setting("TARNWICK_MEASURE"), "/tmp/m.json");
  set("VESTREL_MEASURE", nullptr);
  EXPECT_EQ(tarnwick::env_setting("TARNWICK_MEASURE"), std::nullopt);
  set("TARNWICK_MEASURE", nullptr);
}

TEST(EnvSetting, NamesWithoutPrefixHaveNoFallback) {
  set("SystemRoot", nullptr);
  set("VESTREL_SystemRoot", "x");
  EXPECT_EQ(tarnwick::env_setting("SystemRoot"), std::nullopt);
  set("VESTREL_SystemRoot", nullptr);
  set("TARNWICK_EMPTY_CHECK", "");
  EXPECT_EQ(tarnwick::env_setting("TARNWICK_EMPTY_CHECK"), "");
  set("TARNWICK_EMPTY_CHECK", nullptr);
}

}  // namespace
