/*
 * Passes the link to GIO's default handler lookup and turns a failure into GIO's message, or a
 * fixed text without one.
 */
#include "platform/desktop/open_uri.hpp"

#include <gio/gio.h>

#include "platform/desktop/launch_context_linux.hpp"

namespace platform::desktop {

std::expected<void, std::string> open_uri(std::string_view uri) {
  // A string_view needn't end in the null that GIO expects.
  std::string u(uri);
  GError* err = nullptr;
  GAppLaunchContext* context = passed_on_launch_context();
  const bool launched = g_app_info_launch_default_for_uri(u.c_str(), context, &err);
  g_object_unref(context);
  if (launched) return {};
  std::string text = err ? err->message : "no handler";
  g_clear_error(&err);
  return std::unexpected(text);
}

}  // namespace platform::desktop
