#pragma once
// Where the mods scan, the check and the local game's damage check get a mod
// folder's walk from. A walk is kept per folder with the manifest record it
// was made under, and a later look at the folder takes it while it still
// tells how the folder is. Two looks at the same folder at once share one
// walk: the second waits for the first's answer, holding no lock meanwhile.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mods/installed_items.hpp"
#include "mods/mods_state.hpp"

namespace tarnwick::mods {

// One folder someone wants to know about.
struct WalkAsk {
  std::uint64_t id = 0;
  std::filesystem::path folder;
  const AcfItem* acf = nullptr;  // the record the folder is judged under; none without
  bool listed = false;           // that record lists the mod as installed (WorkshopItemsInstalled)
  bool busy = false;             // Steam is writing the folder now
};

struct FolderLook {
  CachedWalk walk;
  bool walked_here = false;  // this look made the walk itself
};

// The kept walk of the folder when it still tells how the folder is: made
// under the same record (manifest id and size), while Steam was writing the
// folder neither then nor now, finding the folder whole, and with no
// download of the mod ended since. Else the walk of it under way under the
// same record, waited for. Else a walk made now, and kept at once.
FolderLook look_at_folder(ModsState& state, const WalkAsk& ask);

// A walk made now, whatever is kept or under way; nothing is kept (a check
// keeps its walks once it has finished: keep_check_walks).
CachedWalk walk_folder_now(ModsState& state, const WalkAsk& ask);

// forget_walks' count now.
std::uint64_t forget_count(ModsState& state);
// Keeps a finished check's walks, but none of a mod whose download ended
// after `forgets_at_start` (what the check saw of it may be gone).
void keep_check_walks(ModsState& state, std::vector<std::pair<FolderKey, CachedWalk>> walks,
                      std::uint64_t forgets_at_start);

// Whether the scan judges the folder (ready, update or a problem): its mod's
// record lists it installed, or the folder holds files.
bool folder_judged(const CachedWalk& w, bool listed);
// What is wrong with a folder the scan judges, by the size of the record the
// walk was made under; none for a folder it doesn't judge.
std::optional<std::string> folder_problem(const CachedWalk& w, bool listed);

}  // namespace tarnwick::mods
