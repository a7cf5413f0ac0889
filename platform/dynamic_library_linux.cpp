/*
 * Opens a library by absolute path and looks its symbols up through the handle that load got;
 * nothing here closes that handle, so copies of the object can share it.
 */
#include "platform/dynamic_library.hpp"

#include <dlfcn.h>

#include <fmt/format.h>

namespace platform {

std::expected<DynamicLibrary, std::string> DynamicLibrary::load(const std::filesystem::path& path) {
  if (!path.is_absolute())
    return std::unexpected(fmt::format("can't load {}: not an absolute path", path.string()));
  // Local binding keeps the library's names from resolving anyone else's.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    // dlerror clears its message once read, so one call's result is kept.
    const char* why = ::dlerror();
    return std::unexpected(fmt::format("can't load {}: {}", path.string(), why ? why : "unknown error"));
  }
  return DynamicLibrary(handle);
}

void* DynamicLibrary::symbol(const char* name) const { return ::dlsym(handle_, name); }

}  // namespace platform
