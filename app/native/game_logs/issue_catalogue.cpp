#include "game_logs/issue_catalogue.hpp"

#include <algorithm>

#include <re2/re2.h>

#include "game_logs/issue_catalogue_document.hpp"
#include "steam/plain_text.hpp"

namespace tarnwick::game_logs {
namespace {

using Json = nlohmann::json;

std::string text_or_empty(const Json& object, std::string_view key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::vector<std::string> strings_of(const Json& object, std::string_view key) {
  std::vector<std::string> out;
  auto it = object.find(key);
  if (it == object.end() || !it->is_array()) return out;
  for (const auto& item : *it)
    if (item.is_string()) out.push_back(item.get<std::string>());
  return out;
}

// Patterns are compiled exactly as written: one that wants to ignore letter
// case says so with its own (?i). RE2 knows no look-around or
// back-references; such a pattern is refused and left out. Its \b, \w, \d
// and \s are ASCII-only, which suits DayZ's logs: the words they look for
// are English and the numbers are ASCII digits.
std::shared_ptr<const re2::RE2> compile(const std::string& pattern) {
  re2::RE2::Options options;
  options.set_log_errors(false);
  auto re = std::make_shared<const re2::RE2>(pattern, options);
  if (!re->ok()) return nullptr;
  return re;
}

}  // namespace

std::string_view issue_catalogue_document() { return kIssueCatalogueDocument; }

IssueEntry read_issue_entry(const Json& value) {
  IssueEntry entry;
  if (!value.is_object()) return entry;
  entry.id = text_or_empty(value, "id");
  entry.title = text_or_empty(value, "title");
  entry.cause = text_or_empty(value, "cause");
  entry.fix_steps = strings_of(value, "fix_steps");
  if (auto it = value.find("who_fixes"); it != value.end() && it->is_string()) entry.who_fixes = it->get<std::string>();
  if (auto match = value.find("match"); match != value.end() && match->is_object()) {
    for (auto& code : strings_of(*match, "codes")) entry.codes.push_back(ascii_lowered(code));
    for (const auto& pattern : strings_of(*match, "text"))
      if (auto re = compile(pattern)) entry.patterns.push_back(std::move(re));
  }
  entry.overrides = strings_of(value, "overrides");
  if (auto it = value.find("generic"); it != value.end() && it->is_boolean()) entry.generic = it->get<bool>();
  return entry;
}

IssueCatalogue read_issue_catalogue(std::string_view document) {
  IssueCatalogue catalogue;
  const Json doc = Json::parse(document, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return catalogue;
  auto entries = doc.find("entries");
  if (entries == doc.end() || !entries->is_array()) return catalogue;
  catalogue.reserve(entries->size());
  for (const auto& element : *entries) catalogue.push_back(read_issue_entry(element));
  return catalogue;
}

const IssueCatalogue& issue_catalogue() {
  // A function-local static is built once, and callers that arrive while it
  // is being built wait for it.
  static const IssueCatalogue catalogue = read_issue_catalogue(issue_catalogue_document());
  return catalogue;
}

bool entry_matches(const IssueEntry& entry, const std::optional<std::string>& code, std::string_view line) {
  if (code && std::ranges::find(entry.codes, *code) != entry.codes.end()) return true;
  const re2::StringPiece piece(line.data(), line.size());
  return std::ranges::any_of(entry.patterns, [&](const auto& re) { return re2::RE2::PartialMatch(piece, *re); });
}

std::vector<const IssueEntry*> matching_entries(const IssueCatalogue& catalogue, const std::optional<std::string>& code,
                                                std::string_view line) {
  std::vector<const IssueEntry*> out;
  for (const auto& entry : catalogue)
    if (entry_matches(entry, code, line)) out.push_back(&entry);
  return out;
}

std::vector<const IssueEntry*> drop_overridden(std::vector<const IssueEntry*> matches) {
  std::vector<const IssueEntry*> kept;
  for (const auto* candidate : matches) {
    const bool hidden = std::ranges::any_of(matches, [&](const IssueEntry* other) {
      return std::ranges::find(other->overrides, candidate->id) != other->overrides.end();
    });
    if (!hidden) kept.push_back(candidate);
  }
  return kept;
}

}  // namespace tarnwick::game_logs
