#pragma once
// How an entry of a DayZ command line's "-mod=" list becomes a Workshop id:
// a path into a Workshop content folder, a mod link of ours, a folder named
// after the id, or a mod's own name. Also the server address a log's
// "-connect=" stands for. Pure rules; the one look at the disk (where a path
// really leads) is handed in.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tarnwick::play_history {

// A mod's name, lower-cased, to its Workshop id.
using NamesMap = std::unordered_map<std::string, std::uint64_t>;

// Where an entry leads on this machine with every link resolved, when it
// names something that exists.
using Canonicalise = std::function<std::optional<std::string>(std::string_view entry)>;

inline constexpr std::uint16_t kDefaultGamePort = 2302;

// "\workshop\content\221100\<id>" anywhere in the path ('/' counts as '\',
// any letter case); only the first "\221100\" is looked at.
std::optional<std::uint64_t> workshop_id_from_path(std::string_view path);

// A mod link's name as the join writes it: 6 or 7 characters 0-9 a-z, read
// in base 36, from 1,000,000,000 to 10,000,000,000.
std::optional<std::uint64_t> link_id_from_name(std::string_view name);

// host:port from a connect text; a text without a port gets 2302.
std::optional<std::string> played_server_addr(std::string_view connect);

// The first rule that gives an id: the path as written; where it leads; a
// link of ours ("!tarnwick\@<base 36>"); a number above 100,000 after the
// leading '@'s; the name, in any letter case.
std::optional<std::uint64_t> resolve_mod_entry(std::string_view entry, const NamesMap& names,
                                               const Canonicalise& canonical);

// The entry as a path of this machine. DayZ runs under Proton and writes
// Windows paths: "Z:\…" is "/…", "C:\…" lies in the prefix's drive_c and
// other drive letters in its dosdevices; a relative entry is taken from the
// current folder. Nothing for a network path, or a drive without a prefix.
std::optional<std::filesystem::path> entry_path(std::string_view entry,
                                                const std::optional<std::filesystem::path>& prefix);

// Canonicalise through entry_path and the file system.
Canonicalise system_canonicaliser(std::optional<std::filesystem::path> prefix);

}  // namespace tarnwick::play_history
