#include "game_logs/diagnosis.hpp"

#include <algorithm>

#include "game_logs/rpt_head.hpp"
#include "platform/text.hpp"
#include "steam/plain_text.hpp"

namespace tarnwick::game_logs {
namespace {

constexpr std::string_view kErrorThrown = "Error thrown:";
constexpr std::string_view kCrashMarkers[] = {"ENGINE (F)", "ErrorMessage:", "Exception code:", "===Purecall!==="};
// DayZ reports this code for a harmless step of every join.
constexpr std::string_view kIgnoredCode = "0x00020001";
constexpr std::size_t kCodeLength = 10;
constexpr std::string_view kEllipsis = "\u2026";

struct LogLine {
  std::optional<std::string> code;  // lower-cased
  std::string_view detail;
};

// An error line ("Error thrown: 0x0001000B (Wrong password)") or a crash
// line; nothing for any other line, and for the ignored code.
std::optional<LogLine> read_line(std::string_view line) {
  if (auto at = line.find(kErrorThrown); at != std::string_view::npos) {
    std::string_view rest = trim_space(line.substr(at + kErrorThrown.size()));
    const std::string token = take_alnum(rest);
    rest = trim_space(rest.substr(token.size()));
    if (rest.starts_with('(')) rest.remove_prefix(1);
    if (!rest.empty() && rest.ends_with(')')) rest.remove_suffix(1);
    LogLine out{std::nullopt, trim_space(rest)};
    const std::string lower = ascii_lowered(token);
    if (lower.size() == kCodeLength && lower.starts_with("0x")) {
      if (lower == kIgnoredCode) return std::nullopt;
      out.code = lower;
    }
    return out;
  }
  for (auto marker : kCrashMarkers)
    if (line.find(marker) != std::string_view::npos) return LogLine{std::nullopt, trim_space(line)};
  return std::nullopt;
}

std::optional<std::string> detail_text(std::string_view detail) {
  if (detail.empty()) return std::nullopt;
  // The text is valid UTF-8 when it comes from a log read by the program;
  // a caller's raw bytes are made so here, so the card always serialises.
  std::string text = platform::to_utf8_lossy(detail);
  std::string_view head = first_chars(text, kDetailChars);
  if (head.size() == text.size()) return text;
  return std::string(head) + std::string(kEllipsis);
}

Diagnosis make_diagnosis(const IssueEntry& entry, const LogLine& line) {
  Diagnosis d{
      entry.id, entry.title, entry.cause, entry.fix_steps, entry.who_fixes, std::nullopt, detail_text(line.detail)};
  if (line.code) {
    std::string code = "0x" + line.code->substr(2);
    std::transform(code.begin() + 2, code.end(), code.begin() + 2,
                   [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; });
    d.code = std::move(code);
  }
  return d;
}

nlohmann::ordered_json optional_text(const std::optional<std::string>& s) {
  return s ? nlohmann::ordered_json(*s) : nlohmann::ordered_json(nullptr);
}

}  // namespace

nlohmann::ordered_json Diagnosis::serialize() const {
  return {{"id", id},
          {"title", title},
          {"cause", cause},
          {"steps", steps},
          {"who", who},
          {"code", optional_text(code)},
          {"detail", optional_text(detail)}};
}

std::optional<Diagnosis> analyse_rpt(std::string_view text, const IssueCatalogue& catalogue) {
  std::optional<Diagnosis> set_aside;
  RptLines lines(text);
  std::string_view line;
  while (lines.next(line)) {
    auto read = read_line(line);
    if (!read) continue;
    auto matches = drop_overridden(matching_entries(catalogue, read->code, line));
    if (matches.empty()) continue;
    auto specific = std::ranges::find_if(matches, [](const IssueEntry* e) { return !e->generic; });
    const IssueEntry& chosen = specific != matches.end() ? **specific : *matches.front();
    auto diagnosis = make_diagnosis(chosen, *read);
    // A join that was still busy says little when the log goes on to say more.
    if (chosen.id == kAlreadyConnecting) {
      if (!set_aside) set_aside = std::move(diagnosis);
      continue;
    }
    return diagnosis;
  }
  return set_aside;
}

std::optional<Diagnosis> analyse_rpt(std::string_view text) { return analyse_rpt(text, issue_catalogue()); }

}  // namespace tarnwick::game_logs
