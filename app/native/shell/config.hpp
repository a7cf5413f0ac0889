#pragma once
// The application configuration: identity, the one window, the page's
// security policy, the URL scheme, the updater's settings and the embedded
// assets. Built once at start, constant for the life of the process.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/assets.hpp"
#include "platform/desktop/shell.hpp"

namespace tarnwick {

struct WindowEntry {
  std::string label;
  std::string page;
  std::string title;
  int width = 0, height = 0;
  int min_width = 0, min_height = 0;
  platform::desktop::Rgba background;
  bool created_automatically = false;  // the setup step creates it
  bool file_drop = false;              // the page gets plain drag events
};

struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string public_key;  // minisign public key, base64
  std::string install_mode;
};

struct AppConfig {
  std::string identifier;
  std::string product_name;
  std::string main_program_name;
  std::string version;
  std::string description;
  std::vector<WindowEntry> windows;
  std::vector<std::string> url_schemes;
  UpdaterSettings updater;
  std::string asset_scheme;
  std::span<const EmbeddedFile> assets;
};

// Pure: no file, environment or system access.
AppConfig build_config();

// The page's security policy, with the nonce of its inline style element
// when there is one, admitting owner pictures from the host of
// `picture_base` (see picture_base(); empty: from nowhere).
std::string page_security_policy(std::string_view style_nonce, std::string_view picture_base);

}  // namespace tarnwick
