#pragma once
// Walking and deleting a folder tree without ever following a link: every
// step below the starting folder is taken relative to an open folder, so a
// link swapped in while the walk runs can't lead it anywhere else. Links are
// seen as entries of their own, neither counted as files nor entered.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

// One entry of a tree that is neither a folder nor a link (a regular file,
// or a fifo, socket or device node), as its folder holds it.
struct TreeFile {
  std::string_view name;    // the entry's own name, no folder
  std::uint64_t size = 0;   // bytes, as the file system reports them
  std::int64_t modified_s;  // last write, whole seconds since 1970 (negative before)
};

enum class RootLinks {
  kFollow,  // a starting folder that is a link is opened where it leads
  kRefuse,  // a starting folder that is a link is not opened at all
};

// Calls `visit` for every such entry at any depth below `root`, in no
// particular order. Folders and entries that can't be read are left out;
// a root that can't be opened visits nothing.
void visit_tree_files(const std::filesystem::path& root, RootLinks root_links,
                      const std::function<void(const TreeFile&)>& visit);

// Deletes `folder` and everything in it. The parent of `folder` must be a
// real path (no link anywhere in it): it is opened and checked to be that
// path still, the folder itself is opened without following a link, and
// every entry below is removed relative to its open parent — links as links.
// A `folder` that is itself a link is such an entry: only the link goes,
// whatever it leads to. Stops at the first entry that can't be removed; the
// error is the system's text with its code.
std::expected<void, std::string> remove_tree(const std::filesystem::path& folder);

}  // namespace platform
