// Owner sign-in: the link grammar, the nonce's life on an injected clock,
// the one-time use of a nonce, and starting a sign-in with a fake browser.
#include "owner/sign_in.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <set>

#include "owner/sign_in_link.hpp"
#include "owner/tests/fake_credentials.hpp"
#include "shell/deep_links.hpp"
#include "testing/test_app.hpp"

namespace tarnwick::owner {
namespace {

using namespace std::chrono_literals;
using testing::FakeCredentials;

// 16 + 48 gives the 64 characters a token must have, so cutting or adding one character puts it
// just out of range.
const std::string kToken = "0123456789abcdef" + std::string(48, 'e');
const std::string kNonce = "00112233445566778899aabbccddeeff";

// Checks neither part, so the tests can push malformed tokens and nonces through the same shape.
std::string link(std::string_view token, std::string_view app) {
  return std::string(kSignInLinkPrefix) + std::string(token) + "?app=" + std::string(app);
}

// A random source that gives these bytes over and over.
RandomSource fixed_random(std::uint8_t start) {
  // The start value is captured by copy and v begins again at each call, so one source gives the
  // same nonce every time. Tests that need two different nonces pass two different starts.
  return [start](std::span<std::byte> out) -> std::expected<void, std::string> {
    std::uint8_t v = start;
    for (auto& b : out) b = std::byte{v++};
    return {};
  };
}

TEST(SignInLink, Grammar) {
  struct Case {
    std::string link;
    bool ok;
  };
  // 15 and 65 sit just outside the nonce's length limits, 16 and 64 just inside. The accepted ones
  // use 'Z' and '9', which also shows that a nonce in a link need not be lower-case hex.
  const std::string app15(15, 'a'), app16(16, 'Z'), app64(64, '9'), app65(65, 'a');
  // Each refused row should break one rule and keep the others. The "-abc" and "_abc" nonces, for
  // example, are 24 characters long, so their length is fine and the punctuation alone must refuse
  // them.
  const Case cases[] = {
      {link(kToken, kNonce), true},
      {link(kToken, app16), true},
      {link(kToken, app64), true},
      {link(kToken + "/", kNonce), true},
      {link(kToken + "///", kNonce + "//"), true},
      {link(kToken, kNonce + "/"), true},
      {link(kToken.substr(1), kNonce), false},                // 63 characters
      {link(kToken + "0", kNonce), false},                    // 65 characters
      {link("A" + kToken.substr(1), kNonce), false},          // upper-case hex digit
      {link(kToken.substr(1) + "g", kNonce), false},
      {link(kToken, app15), false},
      {link(kToken, app65), false},
      {link(kToken, kNonce.substr(0, 20) + "-abc"), false},
      {link(kToken, kNonce.substr(0, 20) + "_abc"), false},
      {link(kToken, kNonce + "&x=1"), false},                 // a second query key
      {link(kToken, kNonce + "/x"), false},
      {link(kToken, kNonce + "%41"), false},                  // no percent-decoding
      {link(kToken, ""), false},
      {link(kToken, "////"), false},
      {std::string(kSignInLinkPrefix) + kToken + "?APP=" + kNonce, false},
      {std::string(kSignInLinkPrefix) + kToken + "?ap=" + kNonce, false},
      {std::string(kSignInLinkPrefix) + kToken + "&app=" + kNonce, false},
      {std::string(kSignInLinkPrefix) + kToken, false},
      {std::string(kSignInLinkPrefix), false},
      {"tarnwick://SIGNED-IN/" + kToken + "?app=" + kNonce, false},
      {"TARNWICK://signed-in/" + kToken + "?app=" + kNonce, false},
      {"tarnwick://signed-in" + kToken + "?app=" + kNonce, false},
      {" " + link(kToken, kNonce), false},
      {"", false},
  };
  for (const auto& c : cases) {
    auto parsed = parse_sign_in_link(c.link);
    EXPECT_EQ(parsed.has_value(), c.ok) << c.link;
  }
  // Accepting trailing slashes is not enough: they must also be gone from the parsed parts, since
  // the nonce is later compared with the waiting one and the token is stored.
  auto parsed = parse_sign_in_link(link(kToken + "//", kNonce + "/"));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->token, kToken);
  EXPECT_EQ(parsed->app, kNonce);
  // The first "?app=" splits: a second one lands in the nonce and spoils it.
  EXPECT_FALSE(parse_sign_in_link(link(kToken, kNonce + "?app=" + kNonce)));
}

TEST(OwnerToken, OnlySixtyFourLowerCaseHexDigits) {
  EXPECT_TRUE(is_owner_token(std::string(64, 'a')));
  EXPECT_TRUE(is_owner_token(kToken));
  EXPECT_FALSE(is_owner_token(std::string(64, 'A')));
  // The bad digit stands last, so a check that stops early would miss it.
  EXPECT_FALSE(is_owner_token(std::string(63, 'a') + "A"));
  EXPECT_FALSE(is_owner_token(std::string(63, 'a')));
  EXPECT_FALSE(is_owner_token(std::string(65, 'a')));
  EXPECT_FALSE(is_owner_token(std::string(63, 'a') + "g"));
  EXPECT_FALSE(is_owner_token(""));
}

TEST(OwnerToken, ReadBackOnlyWhenItHasTheTokensForm) {
  FakeCredentials creds;
  // The store is taken while the credentials are still empty, so reads through it have to see
  // later changes to creds.items.
  const auto store = creds.store();
  const std::pair<std::string, bool> cases[] = {
      {kToken, true},
      {std::string(63, 'a') + "A", false},
      {std::string(66, 'a'), false},  // longer than the read limit
      {"", false},
  };
  for (const auto& [stored, ok] : cases) {
    // Writes to the map directly, past the store, because a malformed value has to be in place
    // before the read can refuse it.
    creds.items[std::string(kOwnerCredential)] = stored;
    EXPECT_EQ(read_owner_token(store).has_value(), ok) << stored;
  }
  // An absent item is a different case from the empty string in the table; both must give nothing.
  creds.items.clear();
  EXPECT_FALSE(read_owner_token(store));
}

TEST(SignInNonce, SixteenRandomBytesAsLowerCaseHex) {
  Pending pending;
  // The time is passed in, so the tests can move through a nonce's life without waiting.
  const auto t0 = SignInClock::time_point{} + 1h;
  // Sixteen bytes counting up from 0xf0 end at 0xff, two hex digits each, which gives 32
  // characters and shows the letters in lower case.
  auto nonce = create_sign_in_nonce(pending, t0, fixed_random(0xf0));
  ASSERT_TRUE(nonce);
  EXPECT_EQ(*nonce, "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");
  ASSERT_TRUE(pending.value);
  EXPECT_EQ(pending.value->nonce, *nonce);
  EXPECT_EQ(pending.value->created, t0);

  // The system's source: the form holds and nonces differ.
  std::set<std::string> seen;
  // Each round replaces the waiting nonce. With 128 random bits, a repeat within twenty rounds
  // would point to a broken source rather than chance.
  for (int i = 0; i < 20; ++i) {
    auto n = create_sign_in_nonce(pending, t0);
    ASSERT_TRUE(n);
    EXPECT_TRUE(std::regex_match(*n, std::regex("[0-9a-f]{32}"))) << *n;
    seen.insert(*n);
  }
  EXPECT_EQ(seen.size(), 20u);
}

TEST(SignInNonce, AFailingRandomSourceMakesNoNonceAndLeavesTheWaitingOne) {
  Pending pending;
  const auto t0 = SignInClock::time_point{} + 1h;
  auto first = create_sign_in_nonce(pending, t0, fixed_random(1));
  ASSERT_TRUE(first);
  const RandomSource broken = [](std::span<std::byte>) -> std::expected<void, std::string> {
    return std::unexpected(std::string("Function not implemented (os error 38)"));
  };
  // The random bytes must be drawn before pending is touched; otherwise this failure would wipe
  // out the sign-in the user already has open in the browser.
  auto failed = create_sign_in_nonce(pending, t0 + 1s, broken);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Your system couldn't make a sign-in code (Function not implemented (os error 38)). Try again.");
  EXPECT_TRUE(take_sign_in_nonce(pending, *first, t0 + 2s));
}

TEST(SignInNonce, LivesExactlyNineHundredSeconds) {
  const auto t0 = SignInClock::time_point{} + 5h;
  {
    Pending pending;
    auto nonce = create_sign_in_nonce(pending, t0);
    ASSERT_TRUE(nonce);
    // The limit is inclusive: an age of exactly 900 s still passes, and one nanosecond more, in
    // the next block, does not.
    EXPECT_TRUE(take_sign_in_nonce(pending, *nonce, t0 + 900s));
    // A successful take empties pending, which is what makes a nonce work once.
    EXPECT_FALSE(pending.value);
  }
  {
    Pending pending;
    auto nonce = create_sign_in_nonce(pending, t0);
    ASSERT_TRUE(nonce);
    EXPECT_FALSE(take_sign_in_nonce(pending, *nonce, t0 + 900s + 1ns));
    EXPECT_FALSE(take_sign_in_nonce(pending, *nonce, t0 + 3600s));
    // An expired nonce stays until a new sign-in replaces it.
    ASSERT_TRUE(pending.value);
    EXPECT_EQ(pending.value->nonce, *nonce);
  }
}

TEST(SignInNonce, OnlyTheNewestNonceWorksAndOnlyOnce) {
  Pending pending;
  const auto t0 = SignInClock::time_point{} + 1h;
  auto first = create_sign_in_nonce(pending, t0, fixed_random(0x10));
  // Made 10 s after the first, so at t0 + 910 s it is exactly 900 s old and still good, while a
  // life counted from the first sign-in would be over.
  auto second = create_sign_in_nonce(pending, t0 + 10s, fixed_random(0x80));
  ASSERT_TRUE(first && second);
  ASSERT_NE(*first, *second);
  // A wrong nonce must be refused without clearing pending, or the take of the second one below
  // would fail.
  EXPECT_FALSE(take_sign_in_nonce(pending, *first, t0 + 20s));
  // Its life counts from the second sign-in.
  EXPECT_TRUE(take_sign_in_nonce(pending, *second, t0 + 910s));
  EXPECT_FALSE(take_sign_in_nonce(pending, *second, t0 + 911s));
}

TEST(SignInNonce, NothingPendingNothingTaken) {
  Pending pending;
  EXPECT_FALSE(take_sign_in_nonce(pending, kNonce, SignInClock::now()));
  // An empty nonce must not count as equal to having none waiting.
  EXPECT_FALSE(take_sign_in_nonce(pending, "", SignInClock::now()));
}

TEST(AcceptSignInLink, TheSameLinkTwiceStoresOnce) {
  Pending pending;
  FakeCredentials creds;
  const auto t0 = SignInClock::time_point{} + 1h;
  auto nonce = create_sign_in_nonce(pending, t0);
  ASSERT_TRUE(nonce);
  const auto l = link(kToken, *nonce);
  // The link is parsed, its nonce taken and the token written. The second call finds no nonce
  // waiting, so it stops before the store and the write count stays at 1.
  EXPECT_TRUE(accept_sign_in_link(pending, l, t0 + 1s, creds.store()));
  EXPECT_FALSE(accept_sign_in_link(pending, l, t0 + 2s, creds.store()));
  EXPECT_EQ(creds.writes, 1);
  EXPECT_EQ(creds.token(), kToken);
}

TEST(AcceptSignInLink, MalformedOrForeignLinksLeaveTheNonceForTheRightOne) {
  Pending pending;
  FakeCredentials creds;
  const auto t0 = SignInClock::time_point{} + 1h;
  // Starting at 0xa0 puts a letter in every byte, so the upper-case copy below really differs from
  // the nonce.
  auto nonce = create_sign_in_nonce(pending, t0, fixed_random(0xa0));
  ASSERT_TRUE(nonce);
  const std::string upper = [&] {
    std::string u = *nonce;
    // Goes through unsigned char because std::toupper is undefined for negative values.
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
  }();
  // Two kinds of refusal are mixed here. Some links break the grammar; others, such as the
  // 31-character, upper-case and all-zero nonces, are well formed and fail only when compared with
  // the waiting nonce. Neither kind may use the nonce up.
  const std::string refused[] = {
      link(kToken.substr(1), *nonce),
      link(kToken + "a", *nonce),
      link("F" + kToken.substr(1), *nonce),
      link(kToken, nonce->substr(1)),
      link(kToken, *nonce + "&next=1"),
      std::string(kSignInLinkPrefix) + kToken + "?APP=" + *nonce,
      link(kToken, upper),                      // another nonce, same letters
      link(kToken, std::string(32, '0')),       // another nonce
      std::string(kSignInLinkPrefix),
  };
  for (const auto& l : refused) EXPECT_FALSE(accept_sign_in_link(pending, l, t0 + 1s, creds.store())) << l;
  EXPECT_EQ(creds.writes, 0);
  // The same nonce still works after all the refusals, and its trailing slash is dropped before
  // the comparison.
  EXPECT_TRUE(accept_sign_in_link(pending, link(kToken, *nonce + "/"), t0 + 2s, creds.store()));
  EXPECT_EQ(creds.token(), kToken);
}

// The nonce is taken before the token is written, so a failed write can't be retried with the same
// link; the user has to start a new sign-in.
TEST(AcceptSignInLink, ARefusedWriteUsesTheNonceUp) {
  Pending pending;
  FakeCredentials creds;
  creds.refuse_write = true;
  const auto t0 = SignInClock::time_point{} + 1h;
  auto nonce = create_sign_in_nonce(pending, t0);
  ASSERT_TRUE(nonce);
  EXPECT_FALSE(accept_sign_in_link(pending, link(kToken, *nonce), t0, creds.store()));
  creds.refuse_write = false;
  // The store would accept the write now, so this refusal can only come from the spent nonce.
  EXPECT_FALSE(accept_sign_in_link(pending, link(kToken, *nonce), t0, creds.store()));
  EXPECT_FALSE(creds.token());
}

TEST(AcceptSignInLink, AFreshProgramIgnoresAnyLinkAndEmitsNothing) {
  tarnwick::testing::TestApp t;
  // The link is well formed, but a new app has no nonce waiting, so it must be dropped without any
  // event to the shell.
  handle_deep_link(t.app, link(kToken, kNonce));
  handle_deep_link(t.app, std::string(kSignInLinkPrefix));
  EXPECT_TRUE(t.shell.events().empty());
}

// Stands in for the browser. The address is recorded before the failure is decided, so a refused
// opening is counted too. The opener holds a pointer to this object, which must outlive it.
struct Opened {
  std::vector<std::string> urls;
  bool fail = false;
  UrlOpener opener() {
    return [this](std::string_view url) -> std::expected<void, std::string> {
      urls.emplace_back(url);
      if (fail) return std::unexpected(std::string("no handler for http"));
      return {};
    };
  }
};

// Sets the backend address for one scope through the environment, which the whole process shares.
// The destructor puts in a fixed loopback address rather than the earlier value, and the other
// variable stays unset.
struct BackendSetting {
  explicit BackendSetting(const char* value) {
    ::unsetenv("VESTREL_BACKEND_URL");
    ::setenv("TARNWICK_BACKEND_URL", value, 1);
  }
  ~BackendSetting() { ::setenv("TARNWICK_BACKEND_URL", "http://127.0.0.1:1", 1); }
};

TEST(StartSignIn, OpensTheLoginPageForANewNonce) {
  // The trailing slash is deliberate: the address opened below must have a single slash before
  // "v1".
  BackendSetting backend("http://127.0.0.1:8787/");
  Pending pending;
  Opened opened;
  const auto t0 = SignInClock::time_point{} + 1h;
  ASSERT_TRUE(start_sign_in(pending, t0, opened.opener(), fixed_random(0)));
  ASSERT_EQ(opened.urls.size(), 1u);
  EXPECT_EQ(opened.urls[0], "http://127.0.0.1:8787/v1/owner/login?app=000102030405060708090a0b0c0d0e0f");
  // The nonce in the address is the one left waiting, so the link that comes back can be matched
  // to it.
  EXPECT_TRUE(take_sign_in_nonce(pending, "000102030405060708090a0b0c0d0e0f", t0));
}

TEST(StartSignIn, ABrowserThatWontOpenKeepsTheNonceWaiting) {
  BackendSetting backend("https://api.example.test");
  Pending pending;
  Opened opened;
  opened.fail = true;
  const auto t0 = SignInClock::time_point{} + 1h;
  auto started = start_sign_in(pending, t0, opened.opener(), fixed_random(0x40));
  ASSERT_FALSE(started);
  // The opener's own reason is left out of the message. The nonce was stored before the browser
  // was asked and is not withdrawn.
  EXPECT_EQ(started.error(), "Couldn't open your browser.");
  ASSERT_TRUE(pending.value);
  EXPECT_EQ(pending.value->nonce, "404142434445464748494a4b4c4d4e4f");
}

TEST(StartSignIn, AnUnusableBaseAddressOpensNothingAndKeepsTheOlderNonce) {
  Pending pending;
  Opened opened;
  const auto t0 = SignInClock::time_point{} + 1h;
  {
    // The inner scope ends this setting before the next one is made; otherwise its destructor
    // would run later and the two would overlap.
    BackendSetting backend("https://api.example.test");
    ASSERT_TRUE(start_sign_in(pending, t0, opened.opener(), fixed_random(0x40)));
  }
  BackendSetting backend("ftp://nowhere");
  // The base address has to be checked before a nonce is made, or this failed start would replace
  // the older nonce that is taken below.
  auto started = start_sign_in(pending, t0 + 1s, opened.opener(), fixed_random(0x90));
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "backend URL must start with http:// or https://: ftp://nowhere");
  // The one address is from the first start.
  EXPECT_EQ(opened.urls.size(), 1u);
  EXPECT_TRUE(take_sign_in_nonce(pending, "404142434445464748494a4b4c4d4e4f", t0 + 2s));
}

TEST(StartSignIn, TheCommandAnswersTheBaseAddressError) {
  tarnwick::testing::TestApp t;
  BackendSetting backend("not a backend");
  // The error names the environment's value, which shows that the "base" argument has no say in
  // where the sign-in goes.
  EXPECT_EQ(t.call("owner_sign_in", R"({"base":"https://ignored.example"})"),
            std::make_pair(std::string("error"), std::string("backend URL must start with http:// or https://: not a backend")));
  EXPECT_FALSE(t.app.owner_pending().value);
  EXPECT_EQ(t.call("owner_sign_in", R"({"base":7})").first, "error");
}

}  // namespace
}  // namespace tarnwick::owner
