#include "shell/config.hpp"

#include <fmt/format.h>

#include "update/builtin_key.hpp"

namespace tarnwick {
namespace {

constexpr std::string_view kAssetScheme = "tarnwick-app";
constexpr std::string_view kBackendPublic = TARNWICK_BACKEND_DEFAULT;
// Workshop preview pictures.
constexpr std::string_view kSteamImageHosts = "https://steamuserimages-a.akamaihd.net https://images.steamusercontent.com";
// The release manifest: a build setting (update/module.cmake), not the
// backend address, so every installation asks the same place.
constexpr std::string_view kUpdateEndpoint = TARNWICK_UPDATE_ENDPOINT;

}  // namespace

AppConfig build_config() {
  AppConfig c;
  c.identifier = "com.tarnwick.launcher";
  c.product_name = "Tarnwick";
  c.main_program_name = "Tarnwick";
  c.version = "0.1.64";
  c.description = "Tarnwick: a fast server browser and launcher for DayZ.";
  WindowEntry main;
  main.label = "main";
  main.page = "index.html";
  main.title = "Tarnwick";
  main.width = 1440;
  main.height = 900;
  main.min_width = 1100;
  main.min_height = 680;
  main.background = {0x07, 0x09, 0x0b, 0xff};
  c.windows.push_back(main);
  c.url_schemes = {"tarnwick"};
  c.updater.endpoints = {std::string(kUpdateEndpoint)};
  c.updater.public_key = update::builtin_public_key();
  c.updater.install_mode = "passive";
  c.asset_scheme = kAssetScheme;
  c.assets = web_assets();
  return c;
}

std::string page_security_policy(std::string_view style_nonce, std::string_view picture_base) {
  std::string style = "'self' 'unsafe-inline'";
  if (!style_nonce.empty()) style += fmt::format(" 'nonce-{}'", style_nonce);
  // Scheme, host and port: the base may carry a path, which a source in the
  // policy would match only exactly.
  std::string pictures;
  if (auto host = picture_base.find("://"); host != std::string_view::npos && host + 3 < picture_base.size())
    pictures = fmt::format(" {}", picture_base.substr(0, picture_base.find('/', host + 3)));
  // The command channel is the web view's message handler, not a network
  // connection; the page connects only to its own origin, where it reads the
  // saved list.
  return fmt::format(
      "default-src 'self'; img-src 'self' data: {}:{} {}; style-src {}; font-src 'self'; connect-src 'self'",
      kAssetScheme, pictures, kSteamImageHosts, style);
}

}  // namespace tarnwick
