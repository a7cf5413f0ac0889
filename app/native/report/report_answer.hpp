#pragma once
// The backend's answer to a sent report: the report id for the player to
// quote, or the text that says why there is none.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "backend/backend_http.hpp"

namespace tarnwick::report {

inline constexpr std::size_t kAnswerLimit = 10 * 1024 * 1024;
// An answer with this status or above refuses the report.
inline constexpr long kFirstRefusal = 400;
inline constexpr std::string_view kCantReach = "Can't reach Tarnwick right now. Check your connection and try again.";
inline constexpr std::string_view kSentTooSoon = "You just sent one. Wait a few seconds and try again.";
// An answer without a text id still means the report arrived.
inline constexpr std::string_view kUnknownId = "?";

// The report id from the backend's answer, or the text for the player.
std::expected<std::string, std::string> read_report_answer(const std::expected<http::Answer, http::Failure>& answer);

}  // namespace tarnwick::report
