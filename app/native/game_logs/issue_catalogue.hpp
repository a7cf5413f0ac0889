#pragma once
// The built-in catalogue of known DayZ problems (issue_catalogue.json,
// compiled into the program): how each is recognised in a line of DayZ's log
// (an error code, or text patterns) and what to tell the player. Built once,
// on first use, and shared read-only afterwards.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace re2 {
class RE2;
}

namespace tarnwick::game_logs {

struct IssueEntry {
  std::string id;
  std::string title;
  std::string cause;
  std::vector<std::string> fix_steps;
  std::string who_fixes = "player";  // "player", "server" (its owner) or "bohemia"
  std::vector<std::string> codes;    // "0x" and 8 hex digits, lower-cased
  std::vector<std::shared_ptr<const re2::RE2>> patterns;
  std::vector<std::string> overrides;  // ids this entry hides when both match a line
  bool generic = false;                // a catch-all: any specific entry on the same line wins
};

using IssueCatalogue = std::vector<IssueEntry>;

// The JSON document as compiled in.
std::string_view issue_catalogue_document();

// The built-in catalogue; the first call builds it (once, whatever the threads).
const IssueCatalogue& issue_catalogue();

// Every element of "entries" gives one entry, in order; a document that
// doesn't parse or has no "entries" list gives none.
IssueCatalogue read_issue_catalogue(std::string_view document);
// Never fails: missing or mistyped keys take their defaults, and a pattern
// that doesn't compile is left out.
IssueEntry read_issue_entry(const nlohmann::json& value);

// By code (compared exactly; both sides are lower-case) or else by a pattern
// found anywhere in the line.
bool entry_matches(const IssueEntry& entry, const std::optional<std::string>& code, std::string_view line);

// The entries that match, in catalogue order.
std::vector<const IssueEntry*> matching_entries(const IssueCatalogue& catalogue, const std::optional<std::string>& code,
                                                std::string_view line);

// Without the entries that another entry of the list hides.
std::vector<const IssueEntry*> drop_overridden(std::vector<const IssueEntry*> matches);

}  // namespace tarnwick::game_logs
