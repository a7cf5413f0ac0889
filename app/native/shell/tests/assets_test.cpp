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

const std::string kPage = "<!doctype html><style nonce=\"__TARNWICK_STYLE_NONCE__\">body{}</style>";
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

std::expected<Asset, std::string> get(std::string_view path) {
  return lookup_asset(kTable, path, [](std::string_view nonce) { return "policy nonce=" + std::string(nonce); },
                      [] { return std::string("n0nce"); });
}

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

TEST(Assets, ACorruptStreamFailsThatRequestOnly) {
  auto a = get("/broken.js");
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error(), "corrupt asset: /broken.js");
  EXPECT_TRUE(get("/flags/de.svg"));
}

TEST(Assets, WithoutAPageAMissingPathIsNotFound) {
  const EmbeddedFile only[] = {{"/x.css", "a{}", 3, false}};
  auto a = lookup_asset(only, "/y%2Fz", page_security_policy, random_nonce);
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error(), "asset not found: y/z");
}

TEST(Assets, TheBuiltInterfaceIsEmbedded) {
  auto table = web_assets();
  ASSERT_FALSE(table.empty());
  for (std::size_t i = 1; i < table.size(); ++i) EXPECT_LT(table[i - 1].path, table[i].path);
  auto page = lookup_asset(table, "/", page_security_policy, random_nonce);
  ASSERT_TRUE(page) << page.error();
  EXPECT_EQ(page->content_type, "text/html");
  EXPECT_NE(page->body.find("<script"), std::string::npos);
  EXPECT_NE(page->security_policy.find("default-src 'self'"), std::string::npos);
  for (const auto& f : table) EXPECT_TRUE(unpack(f)) << f.path;
  EXPECT_FALSE(window_icons().empty());
}

TEST(Assets, ThePolicyAdmitsOnlyWhatThePageNeeds) {
  EXPECT_EQ(page_security_policy(""),
            "default-src 'self'; img-src 'self' data: tarnwick-app: https://api.tarnwick.app "
            "https://steamuserimages-a.akamaihd.net https://images.steamusercontent.com; style-src 'self' "
            "'unsafe-inline'; font-src 'self'; connect-src 'none'");
  EXPECT_NE(page_security_policy("abc").find("style-src 'self' 'unsafe-inline' 'nonce-abc';"), std::string::npos);
  auto a = random_nonce(), b = random_nonce();
  EXPECT_EQ(a.size(), 32u);
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace tarnwick
