#pragma once
// One DayZ log read against the problem catalogue: the earliest line that a
// known problem explains becomes a diagnosis card. Used by the join outcome
// and by problem reports.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "game_logs/issue_catalogue.hpp"

namespace tarnwick::game_logs {

struct Diagnosis {
  std::string id;
  std::string title;
  std::string cause;
  std::vector<std::string> steps;
  std::string who;
  std::optional<std::string> code;    // "0x" and 8 characters upper-cased, as in 0x0001000B
  std::optional<std::string> detail;  // the line's own words, at most 240 characters and "…"
  bool operator==(const Diagnosis&) const = default;

  // The seven keys in order; an absent code or detail is null.
  nlohmann::ordered_json serialize() const;
};

// The catalogue's entry for a join that was still busy: it stands only when
// nothing else in the log is recognised.
inline constexpr std::string_view kAlreadyConnecting = "conn-already-connecting";

// A detail longer than this many characters is cut and ends in "…".
inline constexpr std::size_t kDetailChars = 240;

// The diagnosis of the first recognised error or crash line, except that an
// "already connecting" line only counts when nothing else is recognised.
std::optional<Diagnosis> analyse_rpt(std::string_view text);
std::optional<Diagnosis> analyse_rpt(std::string_view text, const IssueCatalogue& catalogue);

}  // namespace tarnwick::game_logs
