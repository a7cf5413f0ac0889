// Fuzz target: the backend's answer to a sent report, as it reaches the
// reader: a failure, or a status and a body. A report id handed back is text
// the interface can take (valid UTF-8); everything else is one of the
// reader's own texts.
//
// Input: one byte of flags, two bytes of status, then the body (or the
// failure's reason).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <expected>
#include <string>
#include <string_view>

#include "report/report_answer.hpp"
#include "platform/text.hpp"

namespace {

using tarnwick::http::Answer;
using tarnwick::http::Failure;

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const unsigned flags = data[0];
  const long status = static_cast<long>(data[1] | (data[2] << 8)) % 1000;
  const std::string body(reinterpret_cast<const char*>(data) + 3, size - 3);

  std::expected<Answer, Failure> answer;
  if (flags & 1) {
    answer = std::unexpected(Failure{(flags & 2) ? Failure::Stage::kReading : Failure::Stage::kUnreachable, body});
  } else {
    answer = Answer{status, {}, body, (flags & 4) != 0};
  }
  const auto read = tarnwick::report::read_report_answer(answer);
  if (read) {
    check(answer && answer->status < tarnwick::report::kFirstRefusal && !answer->body_over_limit);
    check(platform::is_valid_utf8(*read));
  } else {
    check(!read.error().empty());
  }
  return 0;
}
