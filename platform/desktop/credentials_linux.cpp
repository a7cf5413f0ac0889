#include "platform/desktop/credentials.hpp"

#include <libsecret/secret.h>

#include "platform/os_error.hpp"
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

// The store's message and its code, which the store reports in place of a
// system error number.
std::string take_error(GError* err) {
  std::string text = platform::os_error_text(err && err->message ? err->message : "unknown error", err ? err->code : 0);
  g_clear_error(&err);
  return text;
}

}  // namespace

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
  secret_password_clear_sync(schema(), nullptr, &err, kTargetAttribute, t.c_str(), nullptr);
  if (err) return std::unexpected(take_error(err));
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
