#include "platform/desktop/credentials.hpp"

#include <gio/gio.h>
#include <libsecret/secret.h>

#include "platform/desktop/keyring_errors_linux.hpp"
#include "platform/text.hpp"

namespace platform::desktop {
namespace {

constexpr const char* kTargetAttribute = "target";
// Every credential the program writes names the same user; lookups go by
// target alone, so credentials written before the user was recorded are
// still found.
constexpr const char* kUserAttribute = "user";
constexpr const char* kUserName = "Tarnwick";

const SecretSchema* schema() {
  static const SecretSchema s = {
      "com.tarnwick.launcher.Credential",
      SECRET_SCHEMA_NONE,
      {{kTargetAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING},
       {kUserAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING},
       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
  };
  return &s;
}

bool session_bus_answers() {
  GError* err = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
  g_clear_error(&err);
  if (!bus) return false;
  g_object_unref(bus);
  return true;
}

std::string take_error(GError* err) {
  std::string text = keyring_error_text(err, session_bus_answers());
  g_clear_error(&err);
  return text;
}

}  // namespace

bool is_store_reason(std::string_view text) {
  for (std::string_view known : {kKeyringLocked, kKeyringNoDefault, kKeyringNotRunning, kKeyringNoAnswer})
    if (text == known) return true;
  return text.starts_with(kKeyringSaid);
}

std::string keyring_error_text(const GError* err, bool session_bus_answers) {
  if (!session_bus_answers) return std::string(kKeyringNotRunning);
  if (!err) return std::string(kKeyringNoAnswer);
  if (err->domain == SECRET_ERROR) {
    // Also what a dismissed unlock ends in: libsecret asks to unlock, then
    // tries once more and gets the same refusal.
    if (err->code == SECRET_ERROR_IS_LOCKED) return std::string(kKeyringLocked);
    if (err->code == SECRET_ERROR_NO_SUCH_OBJECT) return std::string(kKeyringNoDefault);
  }
  if (err->domain == G_DBUS_ERROR) {
    switch (err->code) {
      // GDBus answers a call on an object path nobody serves with
      // UnknownMethod ("Object does not exist at path …"): here the default
      // alias names a collection the keyring doesn't have, as when the login
      // keyring was deleted.
      case G_DBUS_ERROR_UNKNOWN_METHOD:
      case G_DBUS_ERROR_UNKNOWN_OBJECT:
        return std::string(kKeyringNoDefault);
      // Nothing owns org.freedesktop.secrets and the bus can't start it.
      case G_DBUS_ERROR_SERVICE_UNKNOWN:
      case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
      case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
      case G_DBUS_ERROR_SPAWN_FORK_FAILED:
      case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
      case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
      case G_DBUS_ERROR_SPAWN_FAILED:
      case G_DBUS_ERROR_SPAWN_SETUP_FAILED:
      case G_DBUS_ERROR_SPAWN_CONFIG_INVALID:
      case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
      case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
      case G_DBUS_ERROR_SPAWN_PERMISSIONS_INVALID:
      case G_DBUS_ERROR_SPAWN_FILE_INVALID:
      case G_DBUS_ERROR_SPAWN_NO_MEMORY:
        return std::string(kKeyringNotRunning);
      case G_DBUS_ERROR_NO_REPLY:
      case G_DBUS_ERROR_TIMEOUT:
      case G_DBUS_ERROR_TIMED_OUT:
        return std::string(kKeyringNoAnswer);
      default:
        break;
    }
  }
  // The service's own words, without the D-Bus error name GDBus puts before
  // an error it has no code for.
  GError* copy = g_error_copy(err);
  g_dbus_error_strip_remote_error(copy);
  std::string message = copy->message && *copy->message ? copy->message : "no reason given";
  g_error_free(copy);
  return std::string(kKeyringSaid) + message;
}

std::expected<void, std::string> write_credential(std::string_view target, std::string_view secret) {
  std::string t(target);
  std::string label = "Tarnwick: " + t;
  SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
  GError* err = nullptr;
  gboolean ok = secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value,
                                                  nullptr, &err, kTargetAttribute, t.c_str(), kUserAttribute,
                                                  kUserName, nullptr);
  secret_value_unref(value);
  if (!ok) return std::unexpected(take_error(err));
  return {};
}

std::optional<std::string> read_credential(std::string_view target, std::size_t limit) {
  std::string t(target);
  GError* err = nullptr;
  SecretValue* value = secret_password_lookup_binary_sync(schema(), nullptr, &err, kTargetAttribute, t.c_str(), nullptr);
  g_clear_error(&err);
  if (!value) return std::nullopt;
  gsize len = 0;
  const gchar* data = secret_value_get(value, &len);
  std::optional<std::string> out;
  if (data && len > 0 && len <= limit) {
    std::string text(data, len);
    if (platform::is_valid_utf8(text)) out = std::move(text);
  }
  secret_value_unref(value);
  return out;
}

std::expected<void, std::string> delete_credential(std::string_view target) {
  std::string t(target);
  GError* err = nullptr;
  const bool cleared = secret_password_clear_sync(schema(), nullptr, &err, kTargetAttribute, t.c_str(), nullptr);
  if (err) return std::unexpected(take_error(err));
  if (cleared) return {};
  // Nothing removed: nothing was there, or a locked keyring's items were
  // passed over without a word. Whatever is still there was not removed.
  GList* left = secret_password_search_sync(schema(), SECRET_SEARCH_ALL, nullptr, &err, kTargetAttribute, t.c_str(),
                                            nullptr);
  if (err) return std::unexpected(take_error(err));
  const bool removed = left == nullptr;
  g_list_free_full(left, g_object_unref);
  if (!removed) return std::unexpected(std::string(kKeyringLocked));
  return {};
}

std::expected<std::vector<std::string>, std::string> list_credentials(std::string_view prefix) {
  GError* err = nullptr;
  GList* items = secret_password_search_sync(schema(), SECRET_SEARCH_ALL, nullptr, &err, nullptr);
  if (err) return std::unexpected(take_error(err));
  std::vector<std::string> out;
  for (GList* it = items; it; it = it->next) {
    GHashTable* attrs = secret_retrievable_get_attributes(SECRET_RETRIEVABLE(it->data));
    if (auto* t = static_cast<const char*>(g_hash_table_lookup(attrs, kTargetAttribute))) {
      std::string_view target(t);
      if (target.starts_with(prefix)) out.emplace_back(target);
    }
    g_hash_table_unref(attrs);
  }
  g_list_free_full(items, g_object_unref);
  return out;
}

}  // namespace platform::desktop
