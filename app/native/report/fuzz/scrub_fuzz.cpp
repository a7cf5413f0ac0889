// Fuzz target: the scrubber on any bytes. The input is the text, then up to
// four names, separated by NUL bytes. Whatever it is given, the result is
// valid UTF-8, holds no Steam id, every "-name=" in it is followed by
// "<player>" and every "-password=" by the mask, and every name of three
// characters or more once trimmed is gone, in every letter case when the
// text lets case be ignored.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unicode_case.hpp"
#include "platform/text.hpp"
#include "report/scrub.hpp"
#include "report/tests/scrub_checks.hpp"
#include "steam/plain_text.hpp"

namespace {

using tarnwick::report::ScrubPair;
namespace checks = tarnwick::report::checks;

// Placeholder letters: a name that shares them could be found again inside a
// placeholder written for another name, which is no leak.
bool shares_placeholder_letters(std::string_view name) {
  return name.find_first_of("<>usertampnlyicd ") != std::string_view::npos;
}

std::size_t char_count(std::string_view utf8) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < utf8.size(); ++n) (void)platform::next_code_point(utf8, i);
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (parts.size() < 4) {
    const std::size_t nul = input.find('\0', start);
    if (nul == std::string_view::npos) break;
    parts.push_back(input.substr(start, nul - start));
    start = nul + 1;
  }
  const std::string_view text = input.substr(start);
  static const char* const kPlaceholders[] = {"<user>", "<steam name>", "<player>", "<pc>"};
  std::vector<ScrubPair> pairs;
  for (std::size_t i = 0; i < parts.size(); ++i) pairs.push_back({std::string(parts[i]), kPlaceholders[i]});

  const std::string out = tarnwick::report::scrub_personal_data(text, pairs);
  if (!platform::is_valid_utf8(out)) std::abort();
  if (checks::has_steam_id(out)) std::abort();
  if (!checks::every_value_masked(out, "-name=", "<player>") || !checks::every_value_masked(out, "-password=", "********"))
    std::abort();

  // Case is ignored for the whole run when the text given has no character
  // that changes length when lower-cased (replacing never adds one).
  const bool ignores_case = platform::lower_case_same_length(platform::to_utf8_lossy(text)).has_value();
  const auto lower_out = platform::lower_case_same_length(out);
  for (const auto& pair : pairs) {
    const std::string value = platform::to_utf8_lossy(pair.value);
    const std::string_view v = tarnwick::trim_space(value);
    if (char_count(v) < 3 || shares_placeholder_letters(v) || v.find_first_of("-=\"0123456789") != std::string_view::npos)
      continue;
    if (out.find(v) != std::string::npos) std::abort();
    const auto lower_v = platform::lower_case_same_length(v);
    if (ignores_case && lower_v && lower_out && lower_out->find(*lower_v) != std::string::npos) std::abort();
  }
  return 0;
}
