#include "platform/desktop/file_manager.hpp"

#include <gio/gio.h>

#include "platform/desktop/launch_context_linux.hpp"

namespace platform::desktop {
namespace {

// The freedesktop.org file-manager interface that Nautilus, Dolphin, Nemo,
// Thunar and others offer; an unowned name fails at once when nothing can be
// activated for it.
constexpr const char* kFileManagerName = "org.freedesktop.FileManager1";
constexpr const char* kFileManagerPath = "/org/freedesktop/FileManager1";
constexpr int kCallTimeoutMs = 5000;

std::string take_message(GError*& err, const char* fallback) {
  std::string text = err ? err->message : fallback;
  g_clear_error(&err);
  return text;
}

std::expected<std::string, std::string> file_uri(const std::filesystem::path& path) {
  GError* err = nullptr;
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &err);
  if (!uri) return std::unexpected(take_message(err, "not an absolute path"));
  std::string text = uri;
  g_free(uri);
  return text;
}

bool ask_file_manager(const std::string& uri, bool select) {
  GError* err = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
  if (!bus) {
    g_clear_error(&err);
    return false;
  }
  const gchar* uris[] = {uri.c_str(), nullptr};
  GVariant* reply = g_dbus_connection_call_sync(bus, kFileManagerName, kFileManagerPath, kFileManagerName,
                                                select ? "ShowItems" : "ShowFolders",
                                                g_variant_new("(^ass)", uris, ""), nullptr,
                                                G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &err);
  g_object_unref(bus);
  g_clear_error(&err);
  if (!reply) return false;
  g_variant_unref(reply);
  return true;
}

}  // namespace

std::expected<void, std::string> show_in_file_manager(const std::filesystem::path& folder, bool select) {
  auto uri = file_uri(folder);
  if (!uri) return std::unexpected(uri.error());
  if (ask_file_manager(*uri, select)) return {};
  // No file manager on the bus: the default handler opens the folder that
  // holds the item, without selecting it.
  auto shown = select ? file_uri(folder.parent_path()) : uri;
  if (!shown) return std::unexpected(shown.error());
  GError* err = nullptr;
  GAppLaunchContext* context = passed_on_launch_context();
  const bool launched = g_app_info_launch_default_for_uri(shown->c_str(), context, &err);
  g_object_unref(context);
  if (launched) return {};
  return std::unexpected(take_message(err, "no handler for folders"));
}

}  // namespace platform::desktop
