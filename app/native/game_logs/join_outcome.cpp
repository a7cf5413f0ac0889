/*
 * Finds the explanation of a failed join by narrowing the folder listing to recently written logs,
 * sorting them newest first and reading them one at a time. Reading stops at the first log that
 * belongs to the server and yields a diagnosis, so older files are opened only when the newer ones
 * gave none.
 */
#include "game_logs/join_outcome.hpp"

#include <algorithm>

#include "game_logs/rpt_head.hpp"

namespace tarnwick::game_logs {

std::vector<RptFile> recent_rpt_files(const std::filesystem::path& folder, std::span<const platform::DirEntry> listing,
                                      platform::FileTime cut_off) {
  std::vector<RptFile> files;
  for (const auto& e : listing)
    if (is_rpt_candidate(e) && e.modified >= cut_off) files.push_back({e.modified, folder / e.name});
  return files;
}

std::optional<Diagnosis> first_diagnosis_for_server(std::span<const RptFile> files, std::string_view server,
                                                    const RptSource& source) {
  for (const auto& file : files) {
    auto bytes = source.read(file.path);
    if (!bytes) continue;
    const std::string text = rpt_text(*bytes);
    auto head = parse_dayz_command_line(text);
    // The server is checked before the analysis, so a problem logged while playing elsewhere is
    // never reported for this join.
    if (!head.connect || !connect_is_server(*head.connect, server)) continue;
    // A newer log that explains nothing leaves the word to an older one.
    if (auto diagnosis = analyse_rpt(text)) return diagnosis;
  }
  return std::nullopt;
}

std::expected<std::optional<Diagnosis>, std::string> explain_join_outcome(const RptSource& source, std::string_view ip,
                                                                          std::uint16_t game_port,
                                                                          std::uint64_t since_ms) {
  if (!source.folder) return std::nullopt;
  auto cut_off = log_cut_off(since_ms, kOutcomeWindow);
  if (!cut_off) return std::unexpected(cut_off.error());
  auto listing = source.list(*source.folder);
  if (!listing) return std::nullopt;
  auto files = recent_rpt_files(*source.folder, *listing, *cut_off);
  // The search below takes files in the order given, so this sort is what makes the newest win;
  // logs with equal times keep their listing order.
  std::ranges::stable_sort(files, [](const RptFile& a, const RptFile& b) { return a.modified > b.modified; });
  return first_diagnosis_for_server(files, server_address(ip, game_port), source);
}

}  // namespace tarnwick::game_logs
