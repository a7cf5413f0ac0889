// The backend's answer to a report, read apart from the gathering and
// sending in report.cpp so that it builds alone.
#include "report/report_answer.hpp"

#include <fmt/format.h>

#include "platform/text.hpp"

namespace tarnwick::report {
namespace {

constexpr long kTooManyRequests = 429;

}  // namespace

std::expected<std::string, std::string> read_report_answer(const std::expected<http::Answer, http::Failure>& answer) {
  // With no answer at all there are two texts: an unreachable backend gets the advice to check the
  // connection, any other failure gets its own reason.
  if (!answer) {
    if (answer.error().stage == http::Failure::Stage::kUnreachable) return std::unexpected(std::string(kCantReach));
    return std::unexpected(fmt::format("bad answer: {}", answer.error().reason));
  }
  // Must come before the general refusal test, which 429 would also meet.
  if (answer->status == kTooManyRequests) return std::unexpected(std::string(kSentTooSoon));
  if (answer->status >= kFirstRefusal)
    return std::unexpected(fmt::format("The report wasn't accepted (HTTP {}).", answer->status));
  if (answer->body_over_limit)
    return std::unexpected(fmt::format("bad answer: the answer is larger than {} bytes", kAnswerLimit));
  nlohmann::json doc;
  try {
    // The lossy conversion lets an id with invalid bytes through with U+FFFD in their place,
    // rather than failing the parse.
    doc = nlohmann::json::parse(platform::to_utf8_lossy(answer->body));
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(fmt::format("bad answer: {}", e.what()));
  }
  if (doc.is_object()) {
    // A numeric id, as in {"id":42}, or an array falls through to "?" and still counts as success.
    if (auto id = doc.find("id"); id != doc.end() && id->is_string()) return id->get<std::string>();
  }
  return std::string(kUnknownId);
}

}  // namespace tarnwick::report
