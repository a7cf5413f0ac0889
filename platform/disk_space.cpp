#include "platform/disk_space.hpp"

#include <vector>

namespace platform {
namespace {

// mountinfo writes a space, tab, line feed and backslash in a path as a
// backslash and three octal digits.
std::string unescape_octal(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size()) {
      const char a = s[i + 1], b = s[i + 2], c = s[i + 3];
      if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
        out.push_back(static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0')));
        i += 3;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

// `dir` is `path` or one of its parent folders, comparing whole components.
bool holds(std::string_view dir, std::string_view path) {
  if (dir == "/") return path.starts_with('/');
  if (!path.starts_with(dir)) return false;
  return path.size() == dir.size() || path[dir.size()] == '/';
}

}  // namespace

std::optional<std::string> mount_point_of(std::string_view mountinfo, std::string_view real_path) {
  std::optional<std::string> best;
  while (!mountinfo.empty()) {
    const auto end = mountinfo.find('\n');
    std::string_view line = mountinfo.substr(0, end);
    mountinfo = end == std::string_view::npos ? std::string_view{} : mountinfo.substr(end + 1);
    // id, parent id, major:minor, root, mount point, ...
    std::vector<std::string_view> fields;
    while (!line.empty() && fields.size() < 5) {
      const auto sp = line.find(' ');
      if (sp != 0) fields.push_back(line.substr(0, sp));
      line = sp == std::string_view::npos ? std::string_view{} : line.substr(sp + 1);
    }
    if (fields.size() < 5) continue;
    std::string point = unescape_octal(fields[4]);
    if (!point.starts_with('/') || !holds(point, real_path)) continue;
    // A later mount over the same place hides the earlier one.
    if (!best || point.size() >= best->size()) best = std::move(point);
  }
  return best;
}

}  // namespace platform
