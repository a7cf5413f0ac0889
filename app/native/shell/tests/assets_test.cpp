#include "shell/assets.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include "shell/config.hpp"

namespace tarnwick {
namespace {

std::string compress(const std::string& s) {
  std::string out(BrotliEncoderMaxCompressedSize(s.size()) + 16, '\0');
  std::size_t size = out.size();
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, s.size(),
                        reinterpret_cast<const uint8_t*>(s.data()), &size, reinterpret_cast<uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

const std::string kPage =
    "<!doctype html><style nonce=\"__TARNWICK_STYLE_NONCE__\">body{}</style><html data-pictures=\"__TARNWICK_PICTURE_BASE__\">";
const std::string kPageBrotli = compress(kPage);
const std::string kDocs = "<!doctype html>docs";

// Sorted by path, as the generator writes it.
const EmbeddedFile kTable[] = {
    {"/a b.txt", "spaced", 6, false},
    {"/broken.js", "not brotli at all", 40, true},
    {"/docs/index.html", kDocs, kDocs.size(), false},
    {"/flags/de.svg", "<svg/>", 6, false},
    {"/index.html", kPageBrotli, kPage.size(), true},
    {"/servers.html", "<html>servers", 13, false},
};

std::expected<Asset, std::string> get(std::string_view path, std::string_view pictures = "http://127.0.0.1:8787") {
  return lookup_asset(kTable, path, [](std::string_view nonce) { return "policy nonce=" + std::string(nonce); },
                      [] { return std::string("n0nce"); }, pictures);
}

std::string policy_of(std::string_view nonce) { return page_security_policy(nonce, "https://api.tarnwick.app"); }

TEST(Assets, LookupFallsBackToThePage) {
  struct Case {
    const char* path;
    const char* body_starts;
    const char* type;
  };
  const Case cases[] = {
      {"/", "<!doctype html><style nonce=\"n0nce\">", "text/html"},
      {"", "<!doctype html><style", "text/html"},
      {"/flags/de.svg", "<svg/>", "image/svg+xml"},
      {"/flags/de.svg/", "<svg/>", "image/svg+xml"},  // one trailing slash is dropped
      {"/servers", "<html>servers", "text/html"},
      {"/docs", "<!doctype html>docs", "text/html"},
      {"/docs/", "<!doctype html>docs", "text/html"},
      {"/a%20b.txt", "spaced", "text/plain"},
      {"/no/such/page", "<!doctype html><style", "text/html"},
      {"/flags/xx.svg", "<!doctype html><style", "text/html"},
  };
  for (const auto& c : cases) {
    auto a = get(c.path);
    ASSERT_TRUE(a) << c.path << ": " << a.error();
    EXPECT_TRUE(a->body.starts_with(c.body_starts)) << c.path << ": " << a->body;
    EXPECT_EQ(a->content_type, c.type) << c.path;
  }
}

TEST(Assets, OnlyPagesCarryThePolicyWithTheirStyleNonce) {
  EXPECT_EQ(get("/")->security_policy, "policy nonce=n0nce");
  EXPECT_EQ(get("/docs/")->security_policy, "policy nonce=");  // no inline style to admit
  EXPECT_EQ(get("/flags/de.svg")->security_policy, "");
}

TEST(Assets, PagesAreGivenThePictureBase) {
  EXPECT_NE(get("/")->body.find("data-pictures=\"http://127.0.0.1:8787\""), std::string::npos);
  EXPECT_NE(get("/", "")->body.find("data-pictures=\"\""), std::string::npos);
  EXPECT_EQ(get("/flags/de.svg")->body, "<svg/>");
}

TEST(Assets, ACorruptStreamFailsThatRequestOnly) {
  auto a = get("/broken.js");
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error(), "corrupt asset: /broken.js");
  EXPECT_TRUE(get("/flags/de.svg"));
}

TEST(Assets, WithoutAPageAMissingPathIsNotFound) {
  const EmbeddedFile only[] = {{"/x.css", "a{}", 3, false}};
  auto a = lookup_asset(only, "/y%2Fz", policy_of, random_nonce);
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error(), "asset not found: y/z");
}

TEST(Assets, TheBuiltInterfaceIsEmbedded) {
  auto table = web_assets();
  ASSERT_FALSE(table.empty());
  for (std::size_t i = 1; i < table.size(); ++i) EXPECT_LT(table[i - 1].path, table[i].path);
  auto page = lookup_asset(table, "/", policy_of, random_nonce, "https://api.tarnwick.app");
  ASSERT_TRUE(page) << page.error();
  EXPECT_EQ(page->content_type, "text/html");
  EXPECT_NE(page->body.find("<script"), std::string::npos);
  EXPECT_NE(page->security_policy.find("default-src 'self'"), std::string::npos);
  EXPECT_NE(page->body.find("data-pictures=\"https://api.tarnwick.app\""), std::string::npos);
  for (const auto& f : table) EXPECT_TRUE(unpack(f)) << f.path;
  EXPECT_FALSE(window_icons().empty());
}

TEST(Assets, ThePolicyAdmitsOnlyWhatThePageNeeds) {
  EXPECT_EQ(page_security_policy("", "https://api.tarnwick.app"),
            "default-src 'self'; img-src 'self' data: tarnwick-app: https://api.tarnwick.app "
            "https://steamuserimages-a.akamaihd.net https://images.steamusercontent.com; style-src 'self' "
            "'unsafe-inline'; font-src 'self'; connect-src 'self'");
  EXPECT_NE(policy_of("abc").find("style-src 'self' 'unsafe-inline' 'nonce-abc';"), std::string::npos);
  // Pictures from the picture base's host, whatever its path; from nowhere without one.
  struct Case {
    std::string_view base;
    std::string_view img;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8787/_s/t1", "img-src 'self' data: tarnwick-app: http://127.0.0.1:8787 https://steamuserimages"},
      {"http://127.0.0.1:8787", "img-src 'self' data: tarnwick-app: http://127.0.0.1:8787 https://steamuserimages"},
      {"", "img-src 'self' data: tarnwick-app: https://steamuserimages"},
  };
  for (const auto& c : cases)
    EXPECT_NE(page_security_policy("", c.base).find(c.img), std::string::npos) << c.base;
  auto a = random_nonce(), b = random_nonce();
  EXPECT_EQ(a.size(), 32u);
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace tarnwick
