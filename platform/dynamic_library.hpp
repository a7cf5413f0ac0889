#pragma once
// A shared library loaded while the program runs, and the addresses of what
// it exports: how the Steam helper reaches Valve's Steamworks library, which
// ships beside it.
#include <expected>
#include <filesystem>
#include <string>

namespace platform {

class DynamicLibrary {
 public:
  // Loads the library file at `path`, which must be absolute: the system's
  // search folders (the library path, the program's own settings) are never
  // asked, so only that very file can be loaded. Every symbol is bound at
  // once. The library stays loaded until the process ends, since a library
  // may leave threads or exit handlers of its own running after its last
  // call. The error names the file and the system's reason.
  static std::expected<DynamicLibrary, std::string> load(const std::filesystem::path& path);

  // The address of an exported symbol, or null when the library has none.
  void* symbol(const char* name) const;

 private:
  explicit DynamicLibrary(void* handle) : handle_(handle) {}
  void* handle_;
};

}  // namespace platform
