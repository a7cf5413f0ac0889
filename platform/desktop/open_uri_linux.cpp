#include "platform/desktop/open_uri.hpp"

#include <gio/gio.h>

namespace platform::desktop {

std::expected<void, std::string> open_uri(std::string_view uri) {
  std::string u(uri);
  GError* err = nullptr;
  if (g_app_info_launch_default_for_uri(u.c_str(), nullptr, &err)) return {};
  std::string text = err ? err->message : "no handler";
  g_clear_error(&err);
  return std::unexpected(text);
}

}  // namespace platform::desktop
