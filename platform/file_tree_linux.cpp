#include "platform/file_tree.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/os_error.hpp"

namespace platform {
namespace {

// One open folder per level: a tree deeper than this is not entered, which
// keeps a hostile tree from using up the process's file descriptors.
constexpr std::size_t kMaxDepth = 128;

constexpr int kOpenFolder = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

bool is_dot(const char* name) { return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0; }

struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// A listing of the folder open at `fd` (which stays open and ours).
DIR* open_listing(int fd) {
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return nullptr;
  DIR* d = ::fdopendir(copy);
  if (!d) ::close(copy);
  return d;
}

// The folder `name` inside the folder open at `parent`, never through a link.
int open_subfolder(int parent, const char* name) {
  return ::openat(parent, name, kOpenFolder | O_NOFOLLOW);
}

std::expected<void, std::string> failure(int err) { return std::unexpected(os_error_text(err)); }

// Removes everything inside the folder open at `fd`.
std::expected<void, std::string> remove_contents(int fd, std::size_t depth) {
  if (depth >= kMaxDepth) return failure(ENAMETOOLONG);
  std::vector<std::string> names;
  {
    DIR* d = open_listing(fd);
    if (!d) return failure(errno);
    errno = 0;
    while (const dirent* e = ::readdir(d)) {
      if (!is_dot(e->d_name)) names.emplace_back(e->d_name);
    }
    const int err = errno;
    ::closedir(d);
    if (err != 0) return failure(err);
  }
  for (const auto& name : names) {
    struct stat st {};
    if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      return failure(errno);
    }
    if (S_ISDIR(st.st_mode)) {
      Fd child(open_subfolder(fd, name.c_str()));
      if (child.fd < 0) return failure(errno);
      if (auto inner = remove_contents(child.fd, depth + 1); !inner) return inner;
      if (::unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) return failure(errno);
    } else if (::unlinkat(fd, name.c_str(), 0) != 0 && errno != ENOENT) {
      return failure(errno);
    }
  }
  return {};
}

// Where the open folder `fd` really is now.
std::optional<std::string> open_folder_path(int fd) {
  std::array<char, 4096> buf{};
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), buf.data(), buf.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= buf.size()) return std::nullopt;
  return std::string(buf.data(), static_cast<std::size_t>(n));
}

}  // namespace

void visit_tree_files(const std::filesystem::path& root, RootLinks root_links,
                      const std::function<void(const TreeFile&)>& visit) {
  const int flags = kOpenFolder | (root_links == RootLinks::kRefuse ? O_NOFOLLOW : 0);
  const int root_fd = ::open(root.c_str(), flags);
  if (root_fd < 0) return;
  DIR* root_dir = ::fdopendir(root_fd);
  if (!root_dir) {
    ::close(root_fd);
    return;
  }
  std::vector<DIR*> stack{root_dir};
  auto descend = [&](int parent, const char* name) {
    if (stack.size() >= kMaxDepth) return;
    const int fd = open_subfolder(parent, name);
    if (fd < 0) return;  // gone, unreadable, or a link put in its place
    if (DIR* d = ::fdopendir(fd)) {
      stack.push_back(d);
    } else {
      ::close(fd);
    }
  };
  while (!stack.empty()) {
    DIR* current = stack.back();
    const dirent* e = ::readdir(current);
    if (!e) {
      ::closedir(current);
      stack.pop_back();
      continue;
    }
    if (is_dot(e->d_name)) continue;
    const int dir_fd = ::dirfd(current);
    // The listing's own type saves a look-up for folders and links; a file
    // system that doesn't give it is asked.
    if (e->d_type == DT_LNK) continue;
    if (e->d_type == DT_DIR) {
      descend(dir_fd, e->d_name);
      continue;
    }
    struct stat st {};
    if (::fstatat(dir_fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISLNK(st.st_mode)) continue;
    if (S_ISDIR(st.st_mode)) {
      descend(dir_fd, e->d_name);
      continue;
    }
    visit(TreeFile{e->d_name, static_cast<std::uint64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtim.tv_sec)});
  }
}

std::expected<void, std::string> remove_tree(const std::filesystem::path& folder) {
  const auto leaf = folder.filename();
  const auto parent = folder.parent_path();
  if (leaf.empty() || leaf == "." || leaf == ".." || parent.empty()) return failure(EINVAL);
  Fd parent_fd(::open(parent.c_str(), kOpenFolder));
  if (parent_fd.fd < 0) return failure(errno);
  // The path was checked before; a link put into it since would move the
  // deletion elsewhere.
  if (open_folder_path(parent_fd.fd) != parent.native()) return failure(ELOOP);
  Fd fd(open_subfolder(parent_fd.fd, leaf.c_str()));
  if (fd.fd < 0) {
    const int err = errno;
    // The folder is a link: it is the entry that goes, not what it leads to.
    struct stat st {};
    if (::fstatat(parent_fd.fd, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
      if (::unlinkat(parent_fd.fd, leaf.c_str(), 0) != 0) return failure(errno);
      return {};
    }
    return failure(err);
  }
  if (auto inside = remove_contents(fd.fd, 0); !inside) return inside;
  if (::unlinkat(parent_fd.fd, leaf.c_str(), AT_REMOVEDIR) != 0) return failure(errno);
  return {};
}

}  // namespace platform
