#pragma once
// Why a join ended: the logs DayZ wrote since shortly before the launch,
// newest first, those of the joined server only, each read against the
// problem catalogue until one explains what happened.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game_logs/diagnosis.hpp"
#include "game_logs/log_folder.hpp"

namespace tarnwick::game_logs {

inline constexpr std::chrono::milliseconds kOutcomeWindow{60'000};

struct RptFile {
  platform::FileTime modified;
  std::filesystem::path path;
};

// The candidate logs last written at or after the cut-off, in listing order.
std::vector<RptFile> recent_rpt_files(const std::filesystem::path& folder, std::span<const platform::DirEntry> listing,
                                      platform::FileTime cut_off);

// The first file, in the order given, that belongs to the server (compared
// exactly) and whose log `analyse_rpt` explains.
std::optional<Diagnosis> first_diagnosis_for_server(std::span<const RptFile> files, std::string_view server,
                                                    const RptSource& source);

// Body of `join_outcome`.
std::expected<std::optional<Diagnosis>, std::string> explain_join_outcome(const RptSource& source, std::string_view ip,
                                                                          std::uint16_t game_port,
                                                                          std::uint64_t since_ms);

}  // namespace tarnwick::game_logs
