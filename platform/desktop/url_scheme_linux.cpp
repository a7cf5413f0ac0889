/*
 * Makes the program the handler of a URL scheme through two files: its desktop entry and the
 * user's mimeapps.list. register_url_scheme builds the entry with desktop_exec_value, writes it,
 * then loads the list, changes one key and writes it back. The first step that fails ends the call
 * with its error, and what was written before it stays. Nothing is kept in memory between calls.
 */
#include "platform/desktop/url_scheme.hpp"

#include <glib.h>

#include <system_error>

#include "platform/env.hpp"
#include "platform/fs.hpp"
#include "platform/user_folders.hpp"

namespace platform::desktop {
namespace {

constexpr const char* kDefaultsGroup = "Default Applications";

// The general escapes of a desktop-entry string value.
std::string escape_string_value(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

// XDG_CONFIG_HOME counts only as an absolute path; when it is unset, empty or relative, the folder
// is .config under HOME. Without a HOME either, the caller gets an error instead of a guessed
// path.
std::expected<std::filesystem::path, std::string> user_config_folder() {
  if (auto xdg = get_env("XDG_CONFIG_HOME"); xdg && !xdg->empty() && (*xdg)[0] == '/')
    return std::filesystem::path(*xdg);
  auto home = get_env("HOME");
  if (!home || home->empty()) return std::unexpected(std::string("no home folder is known for this user"));
  return std::filesystem::path(*home) / ".config";
}

// A folder that already exists is no error, so repeated registrations pass through here.
std::expected<void, std::string> make_folder(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return std::unexpected(dir.string() + ": " + ec.message());
  return {};
}

}  // namespace

std::string desktop_exec_value(std::string_view program_path) {
  // Inside a quoted argument `"`, `` ` ``, `$` and `\` take a backslash, and a
  // literal `%` is written `%%`; the whole value then gets the string escapes.
  std::string quoted = "\"";
  // Two layers of escaping add up: `$` becomes `\$` here and `\\$` in the returned value, while a
  // backslash becomes two here and four there.
  for (char c : program_path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  // Appended after the loop, so the `%` of this field code isn't doubled like one from the path.
  quoted += "\" %u";
  return escape_string_value(quoted);
}

std::expected<void, std::string> register_url_scheme(std::string_view scheme, std::string_view app_id,
                                                     std::string_view display_name,
                                                     const std::filesystem::path& program) {
  const std::string mime = "x-scheme-handler/" + std::string(scheme);
  const std::string desktop_id = std::string(app_id) + ".desktop";

  auto data = user_data_folder();
  if (!data) return std::unexpected(data.error());
  auto apps = *data / "applications";
  if (auto made = make_folder(apps); !made) return made;
  std::string entry = "[Desktop Entry]\nType=Application\nName=" + escape_string_value(display_name) +
                      "\nExec=" + desktop_exec_value(program.string()) +
                      "\nNoDisplay=true\nTerminal=false\nMimeType=" + mime + ";\n";
  // The entry goes first: if this write fails, the list is left alone and doesn't come to name an
  // entry that was never written.
  if (auto w = write_file_atomic(apps / desktop_id, entry, Durability::kRenameOnly); !w) return w;

  auto config = user_config_folder();
  if (!config) return std::unexpected(config.error());
  if (auto made = make_folder(*config); !made) return made;
  auto list_path = *config / "mimeapps.list";
  // Freed by hand further down, so a return added in between would have to free it too.
  GKeyFile* keys = g_key_file_new();
  if (auto existing = read_file(list_path, 1 << 20))
    g_key_file_load_from_data(keys, existing->data(), existing->size(),
                              GKeyFileFlags(G_KEY_FILE_KEEP_COMMENTS | G_KEY_FILE_KEEP_TRANSLATIONS), nullptr);
  // Replaces the value if the key exists and adds the group or key if not; other keys, such as the
  // one for text/html, keep theirs.
  g_key_file_set_string(keys, kDefaultsGroup, mime.c_str(), desktop_id.c_str());
  gsize len = 0;
  gchar* text = g_key_file_to_data(keys, &len, nullptr);
  // Copied by length before g_free releases GLib's buffer.
  std::string body(text ? text : "", len);
  g_free(text);
  g_key_file_free(keys);
  return write_file_atomic(list_path, body, Durability::kRenameOnly);
}

}  // namespace platform::desktop
