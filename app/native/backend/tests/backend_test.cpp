#include "backend/backend.hpp"
#include "backend/backend_http.hpp"
#include "backend/backend_text.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tarnwick {
namespace {

TEST(BackendUrl, BaseAddressRule) {
  struct Case {
    std::string_view value;
    std::string_view answer;  // the address, or the error text
    bool ok;
  };
  const Case cases[] = {
      {"https://api.example.org", "https://api.example.org", true},
      {"  http://127.0.0.1:8787///  ", "http://127.0.0.1:8787", true},
      {"\u00a0\u3000https://a.example/v\u2028", "https://a.example/v", true},  // Unicode blanks too
      {"https://", "backend URL must start with http:// or https://: https:", false},
      {"HTTPS://api.example.org", "backend URL must start with http:// or https://: HTTPS://api.example.org", false},
      {"https://api.exa mple.org", "backend URL must start with http:// or https://: https://api.exa mple.org", false},
      {"https://api.example.org/\u00a0x", "backend URL must start with http:// or https://: https://api.example.org/\u00a0x", false},
      {"   ", "backend URL must start with http:// or https://: ", false},
      {"ftp://files.example", "backend URL must start with http:// or https://: ftp://files.example", false},
  };
  for (const auto& c : cases) {
    auto r = normalise_backend_url(c.value);
    ASSERT_EQ(r.has_value(), c.ok) << c.value;
    EXPECT_EQ(c.ok ? *r : r.error(), c.answer) << c.value;
  }
}

TEST(BackendUrl, ReadsTheSettingEveryTimeWithTheOlderPrefixAsFallback) {
  ::unsetenv("TARNWICK_BACKEND_URL");
  ::setenv("VESTREL_BACKEND_URL", " http://127.0.0.1:9/ ", 1);
  EXPECT_EQ(backend_url(), "http://127.0.0.1:9");
  ::setenv("TARNWICK_BACKEND_URL", "nope", 1);
  EXPECT_EQ(backend_url().error(), "backend URL must start with http:// or https://: nope");
  ::unsetenv("TARNWICK_BACKEND_URL");
  ::unsetenv("VESTREL_BACKEND_URL");
  // The built-in address obeys its own rule.
  auto builtin = backend_url();
  ASSERT_TRUE(builtin) << builtin.error();
  EXPECT_TRUE(builtin->starts_with("https://"));
}

TEST(PictureBase, TheBackendOfThisRunWhenItIsPlain) {
  ::unsetenv("VESTREL_BACKEND_URL");
  struct Case {
    const char* setting;  // null: not set
    std::string base;
  };
  const Case cases[] = {
      {nullptr, TARNWICK_BACKEND_DEFAULT},  // a normal run: the built-in public address
      {"http://127.0.0.1:8787/", "http://127.0.0.1:8787"},
      {"http://127.0.0.1:40123/_s/pictures-1", "http://127.0.0.1:40123/_s/pictures-1"},
      {"ftp://elsewhere", ""},                       // unusable: no pictures, not production's
      {"http://127.0.0.1:1/\"onload=\"x", ""},      // would leave the page's attribute
      {"http://127.0.0.1:1/;script-src", ""},      // would add to the policy
      {"http://user@127.0.0.1:1", ""},
  };
  for (const auto& c : cases) {
    if (c.setting) ::setenv("TARNWICK_BACKEND_URL", c.setting, 1);
    else ::unsetenv("TARNWICK_BACKEND_URL");
    EXPECT_EQ(picture_base(), c.base) << (c.setting ? c.setting : "(none)");
  }
  ::unsetenv("TARNWICK_BACKEND_URL");
}

TEST(RetryAfter, OnlyWholeSecondsWithin32Bits) {
  struct Case {
    std::string_view header;
    std::optional<std::uint32_t> seconds;
  };
  const Case cases[] = {
      {"120", 120},
      {"900", 900},  // the 600 cap is the caller's
      {"+30", 30},
      {" 30 ", 30},
      {"0", 0},
      {"4294967295", 4294967295u},
      {"0004294967295", 4294967295u},
      {"4294967296", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"-1", std::nullopt},
      {"1.5", std::nullopt},
      {"+", std::nullopt},
      {"++1", std::nullopt},
      {"", std::nullopt},
      {"Wed, 21 Oct 2026 07:28:00 GMT", std::nullopt},
      {"3 0", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_retry_after(c.header), c.seconds) << "'" << c.header << "'";
}

TEST(UnicodeSpace, TrimsWhatDecodesAndKeepsTheRest) {
  EXPECT_EQ(trim_unicode_space("\t\n tag\r\n"), "tag");
  EXPECT_EQ(trim_unicode_space("\u2003a b\u205f"), "a b");
  EXPECT_EQ(trim_unicode_space("\u200bx"), "\u200bx");  // a zero-width space is not white space
  EXPECT_EQ(trim_unicode_space(" \xff "), "\xff");
  EXPECT_EQ(trim_unicode_space("   "), "");
  EXPECT_TRUE(has_unicode_space("a\u0085b"));
  EXPECT_FALSE(has_unicode_space("abc\xff"));
}

TEST(BearerToken, PlainHttpOnlyToThisMachine) {
  const std::pair<const char*, bool> cases[] = {
      {"http://127.0.0.1:8787/v1/owner/me", false},
      {"http://127.4.5.6/x", false},
      {"http://2130706433/x", false},  // 127.0.0.1 written as one number
      {"http://localhost:8787/x", false},
      {"http://LOCALHOST/x", false},
      {"http://[::1]:8787/x", false},
      {"https://api.example.com/v1/owner/me", false},
      {"HTTPS://api.example.com/x", false},
      {"http://api.example.com/v1/owner/me", true},
      {"HTTP://api.example.com/x", true},
      {"http://192.0.2.1:9/x", true},
      {"http://127.0.0.1.example.com/x", true},
      {"http://localhost.example.com/x", true},
      {"http://127.0.0.1@example.com/x", true},
      {"http://[::2]/x", true},
      {"not an address", false},  // the exchange reports it
  };
  for (auto [url, refused] : cases) EXPECT_EQ(http::is_plain_http_to_another_host(url), refused) << url;
}

}  // namespace
}  // namespace tarnwick
