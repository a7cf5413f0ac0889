#include "platform/unicode_case.hpp"

#include <gtest/gtest.h>

#include <clocale>

namespace platform {
namespace {

TEST(LowerCaseSameLength, Table) {
  struct Case {
    std::string_view text;
    std::optional<std::string> lower;
  };
  const Case cases[] = {
      {"", ""},
      {"Alice SMITH 42", "alice smith 42"},
      {"\xC3\x80\xC3\x89\xC3\x96", "\xC3\xA0\xC3\xA9\xC3\xB6"},  // ÀÉÖ
      {"\xCE\xA3\xCE\x9F\xCE\xA6", "\xCF\x83\xCE\xBF\xCF\x86"},  // ΣΟΦ, σ in every place
      {"\xD0\x98\xD0\x92\xD0\x90\xD0\x9D", "\xD0\xB8\xD0\xB2\xD0\xB0\xD0\xBD"},  // ИВАН
      {"\xC7\x85", "\xC7\x86"},                                  // title-case Dž
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},                  // Deseret, four bytes each
      {"\xC3\x9F", "\xC3\x9F"},                                  // ß has no lower-case change
      {"\xE2\x9C\x93 ok", "\xE2\x9C\x93 ok"},                    // no case at all
      // Characters whose lower-case form is shorter or longer.
      {"\xC4\xB0stanbul", std::nullopt},  // U+0130: "i" + U+0307, three bytes for two
      {"\xE2\x84\xAA", std::nullopt},     // Kelvin sign to "k"
      {"\xE2\x84\xA6", std::nullopt},     // Ohm sign to ω
      {"\xC8\xBA", std::nullopt},         // Ⱥ to ⱥ, two bytes to three
      {"abc\xC8\xBA", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(lower_case_same_length(c.text), c.lower) << c.text;
}

TEST(LowerCaseSameLength, InvalidBytesStay) {
  EXPECT_EQ(lower_case_same_length("A\xFF" "B\xC3"), "a\xFF" "b\xC3");
}

TEST(LowerCaseSameLength, NoLanguageRules) {
  // A Turkish locale would lower-case "I" to a dotless ı (two bytes); the rule
  // must not depend on the machine's settings.
  const char* before = std::setlocale(LC_ALL, nullptr);
  const std::string saved = before ? before : "C";
  if (std::setlocale(LC_ALL, "tr_TR.UTF-8") == nullptr) std::setlocale(LC_ALL, "C.UTF-8");
  EXPECT_EQ(lower_case_same_length("IRMAK"), "irmak");
  std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace
}  // namespace platform
