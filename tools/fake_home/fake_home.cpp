#include "fake_home/fake_home.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <fstream>
#include <random>
#include <stdexcept>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "fake_home/mods_fixture.hpp"

namespace tarnwick::fake {
namespace {

// Steam writes tabs between keys and values and doubles backslashes.
std::string vdf_quoted(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

constexpr std::string_view kDayzAppId = "221100";
constexpr std::uint64_t kManifestIdBase = 5'000'000'000'000'000'000ull;

}  // namespace

TempDir::TempDir() {
  std::random_device rd;
  for (;;) {
    path_ = fs::temp_directory_path() / fmt::format("tarnwick-test-{:08x}{:08x}", rd(), rd());
    if (fs::create_directory(path_)) return;
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void write_file(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void write_sparse_file(const fs::path& path, std::uint64_t size) {
  fs::create_directories(path.parent_path());
  { std::ofstream touch(path, std::ios::binary | std::ios::trunc); }
  fs::resize_file(path, size);
}

FakeHome::FakeHome(fs::path home, fs::path seen_as)
    : home_(std::move(home)), seen_as_(seen_as.empty() ? home_ : std::move(seen_as)) {
  fs::create_directories(home_);
}

fs::path FakeHome::seen(const fs::path& p) const {
  const fs::path below = p.lexically_relative(home_);
  if (below.empty() || *below.begin() == "..") return p;
  return seen_as_ / below;
}

void FakeHome::install_steam() {
  fs::create_directories(steam_root() / "steamapps");
  fs::create_directories(steam_root() / "config");
  fs::create_directories(home_ / ".steam");
  for (auto link : {"root", "steam"}) {
    const fs::path at = home_ / ".steam" / link;
    std::error_code ec;
    fs::remove(at, ec);
    fs::create_directory_symlink(seen(steam_root()), at);
  }
}

void FakeHome::write_registry(std::optional<std::uint32_t> pid,
                              std::optional<std::uint32_t> active_user) {
  std::string active;
  if (pid) active += fmt::format("\t\t\t\t\t\t\"pid\"\t\t\"{}\"\n", *pid);
  active += "\t\t\t\t\t\t\"SteamClientDll\"\t\t\"\"\n";
  if (active_user) active += fmt::format("\t\t\t\t\t\t\"ActiveUser\"\t\t\"{}\"\n", *active_user);
  write_file(home_ / ".steam/registry.vdf",
             fmt::format("\"Registry\"\n{{\n\t\"HKCU\"\n\t{{\n\t\t\"Software\"\n\t\t{{\n"
                         "\t\t\t\"Valve\"\n\t\t\t{{\n\t\t\t\t\"Steam\"\n\t\t\t\t{{\n"
                         "\t\t\t\t\t\"language\"\t\t\"english\"\n"
                         "\t\t\t\t\t\"ActiveProcess\"\n\t\t\t\t\t{{\n{}\t\t\t\t\t}}\n"
                         "\t\t\t\t}}\n\t\t\t}}\n\t\t}}\n\t}}\n}}\n",
                         active));
}

void FakeHome::write_library_folders(std::span<const fs::path> extra) {
  std::string body = "\"libraryfolders\"\n{\n";
  std::size_t n = 0;
  auto entry = [&](const fs::path& p) {
    body += fmt::format("\t\"{}\"\n\t{{\n\t\t\"path\"\t\t{}\n\t\t\"label\"\t\t\"\"\n"
                        "\t\t\"apps\"\n\t\t{{\n\t\t}}\n\t}}\n",
                        n++, vdf_quoted(seen(p).string()));
  };
  entry(steam_root());
  for (const auto& p : extra) entry(p);
  write_file(steam_root() / "steamapps/libraryfolders.vdf", body + "}\n");
}

void FakeHome::write_login_users(std::span<const LoginUser> users) {
  std::string body = "\"users\"\n{\n";
  for (const auto& u : users) {
    body += fmt::format("\t\"{}\"\n\t{{\n\t\t\"AccountName\"\t\t\"account{}\"\n", u.steam_id,
                        u.steam_id.substr(u.steam_id.size() - 2));
    if (u.persona) body += fmt::format("\t\t\"PersonaName\"\t\t\"{}\"\n", *u.persona);
    body += fmt::format("\t\t\"RememberPassword\"\t\t\"1\"\n\t\t\"MostRecent\"\t\t\"{}\"\n"
                        "\t\t\"Timestamp\"\t\t\"1700000000\"\n\t}}\n",
                        u.most_recent ? 1 : 0);
  }
  write_file(steam_root() / "config/loginusers.vdf", body + "}\n");
}

fs::path FakeHome::add_library(std::string_view name) {
  const fs::path lib = home_ / name;
  fs::create_directories(lib / "steamapps");
  return lib;
}

void FakeHome::add_workshop_items(const fs::path& library, std::span<const WorkshopItem> items) {
  const fs::path workshop = library / "steamapps/workshop";
  std::string installed, details;
  for (const auto& it : items) {
    const fs::path folder = workshop / "content" / kDayzAppId / std::to_string(it.id);
    const std::string name = vdf_quoted(workshop_title(it));
    write_file(folder / "mod.cpp", fmt::format("name = {};\npicture = \"\";\n", name));
    write_file(folder / "meta.cpp",
               fmt::format("protocol = 1;\npublishedid = {};\nname = {};\ntimestamp = {};\n", it.id, name,
                           it.timeupdated));
    const bool short_file = it.damaged || it.unfinished;
    write_sparse_file(folder / "addons" / fmt::format("item_{}.pbo", it.id), short_file ? it.size / 2 : it.size);
    if (!it.in_manifest) continue;
    installed += fmt::format("\t\t\"{}\"\n\t\t{{\n\t\t\t\"size\"\t\t\"{}\"\n"
                             "\t\t\t\"timeupdated\"\t\t\"{}\"\n\t\t\t\"manifest\"\t\t\"{}\"\n\t\t}}\n",
                             it.id, it.size, it.timeupdated, it.manifest);
    details += fmt::format("\t\t\"{}\"\n\t\t{{\n\t\t\t\"manifest\"\t\t\"{}\"\n"
                           "\t\t\t\"timeupdated\"\t\t\"{}\"\n\t\t\t\"timetouched\"\t\t\"{}\"\n",
                           it.id, it.manifest, it.timeupdated, it.timeupdated);
    if (it.latest_timeupdated)
      details += fmt::format("\t\t\t\"latest_timeupdated\"\t\t\"{}\"\n", *it.latest_timeupdated);
    if (it.latest_manifest)
      details += fmt::format("\t\t\t\"latest_manifest\"\t\t\"{}\"\n", *it.latest_manifest);
    details += "\t\t}\n";
  }
  write_file(workshop / fmt::format("appworkshop_{}.acf", kDayzAppId),
             fmt::format("\"AppWorkshop\"\n{{\n\t\"appid\"\t\t\"{}\"\n\t\"SizeOnDisk\"\t\t\"0\"\n"
                         "\t\"WorkshopItemsInstalled\"\n\t{{\n{}\t}}\n"
                         "\t\"WorkshopItemDetails\"\n\t{{\n{}\t}}\n}}\n",
                         kDayzAppId, installed, details));
}

fs::path FakeHome::install_dayz(const fs::path& library, const ExeVersion& version) {
  const fs::path dayz = library / "steamapps/common/DayZ";
  write_file(dayz / "DayZ_x64.exe", build_pe_with_version(version));
  write_file(dayz / "DayZ_BE.exe", build_pe_with_version(version));
  fs::create_directories(dayz / "Addons");
  return dayz;
}

fs::path FakeHome::documents(const fs::path& library) {
  return library / "steamapps/compatdata" / kDayzAppId / "pfx/drive_c/users/steamuser/Documents";
}

fs::path FakeHome::add_profile(const fs::path& library, std::string_view name,
                               std::optional<std::string_view> player_name,
                               std::optional<std::string_view> other_folder) {
  fs::path folder = documents(library) / "DayZ";
  if (other_folder) folder = documents(library) / "DayZ Other Profiles" / *other_folder;
  std::string file_name;
  for (char c : name) file_name += c == ' ' ? std::string("%20") : std::string(1, c);
  const fs::path file = folder / (file_name + "_settings.DayZProfile");
  std::string body = "version=1;\nsceneEditorProfile=0;\n";
  if (player_name) body += fmt::format("playerName=\"{}\";\n", *player_name);
  body += "lastMPServer=\"\";\n";
  write_file(file, body);
  return file;
}

fs::path FakeHome::write_dayz_cfg(const fs::path& library, std::string_view text) {
  const fs::path cfg = documents(library) / "DayZ/DayZ.cfg";
  write_file(cfg, text);
  return cfg;
}

std::string workshop_title(const WorkshopItem& item) {
  return item.title.empty() ? fmt::format("Workshop item {}", item.id) : item.title;
}

std::string manifest_id(std::uint64_t time) { return std::to_string(kManifestIdBase + time); }

void write_sim_scenario(const fs::path& file, const fs::path& library, std::span<const WorkshopItem> installed,
                        const fs::path& state_file, double time_scale, std::span<const WorkshopOffer> offers) {
  // A download takes the time it would at this rate, on the simulation's clock.
  constexpr std::uint64_t kBytesPerSecond = 20'000'000;
  auto download = [&](std::uint64_t bytes) {
    const std::uint64_t takes_ms = std::max<std::uint64_t>(1000, bytes / (kBytesPerSecond / 1000));
    return nlohmann::ordered_json{{"bytes", bytes}, {"takes_ms", takes_ms}};
  };
  auto offer_of = [&](std::uint64_t id) {
    auto it = std::ranges::find(offers, id, &WorkshopOffer::id);
    return it == offers.end() ? nullptr : &*it;
  };
  nlohmann::ordered_json items = nlohmann::ordered_json::array();
  for (const auto& it : installed) {
    nlohmann::ordered_json item = {{"id", it.id},
                                   {"title", workshop_title(it)},
                                   {"subscribed", true},
                                   {"installed", true},
                                   {"size_on_disk", it.size},
                                   {"timestamp", it.timeupdated},
                                   {"time_updated", it.latest_timeupdated.value_or(it.timeupdated)}};
    // Damage done after the install is nothing Steam knows of.
    if (it.unfinished) item["needs_update"] = true;
    if (const auto* offer = offer_of(it.id)) item["download"] = download(offer->bytes);
    items.push_back(std::move(item));
  }
  for (const auto& offer : offers) {
    if (std::ranges::find(installed, offer.id, &WorkshopItem::id) != installed.end()) continue;
    items.push_back({{"id", offer.id},
                     {"title", offer.title},
                     {"time_updated", offer.time_updated},
                     {"download", download(offer.bytes)}});
  }
  nlohmann::ordered_json scenario = {{"time_scale", time_scale},
                                     {"library", library.string()},
                                     {"state_file", state_file.string()},
                                     {"default_item", {{"download", {{"bytes", 20000000}, {"takes_ms", 3000}}}}},
                                     {"items", items}};
  write_file(file, scenario.dump(2) + "\n");
}

fs::path deploy_flatpak_app(const fs::path& installation, std::string_view app_id) {
  // The Flathub Steam's branch; the commit is any 64-digit checksum.
  const fs::path app = installation / "app" / app_id, branch = fs::path("x86_64") / "stable";
  const std::string commit(64, 'c');
  const fs::path deployed = app / branch / commit;
  fs::create_directories(deployed / "files");
  write_file(deployed / "metadata", fmt::format("[Application]\nname={}\n", app_id));
  fs::create_directory_symlink(commit, app / branch / "active");
  fs::create_directory_symlink(branch, app / "current");
  return deployed;
}

Scene build_standard_home(const fs::path& home, const SceneOptions& o) {
  // The Flatpak Steam sees its data folder as the home.
  const auto flatpak_home = [&home] { return FakeHome(home / ".var/app/com.valvesoftware.Steam", home); };
  const bool flatpak = o.flatpak || (o.both && !o.dayz_in_native);
  FakeHome h = flatpak ? flatpak_home() : FakeHome(home);
  h.install_steam();
  h.write_registry((o.both && !flatpak ? o.native_steam_pid : o.steam_pid).value_or(0), o.active_user);
  const fs::path lib = h.add_library("SteamLibrary");
  const fs::path libs[] = {lib};
  h.write_library_folders(libs);
  const LoginUser users[] = {{.steam_id = "76561198000000001", .persona = "Old Account"},
                             {.steam_id = "76561198000000002", .persona = o.persona, .most_recent = true}};
  h.write_login_users(users);
  h.add_workshop_items(lib, o.workshop);
  Scene s{.home = home, .steam_root = h.steam_root(), .library = lib, .documents = FakeHome::documents(lib)};
  if (o.dayz) {
    s.dayz = h.install_dayz(lib, *o.dayz);
    h.add_profile(lib, "Survivor", o.player_name);
    h.write_dayz_cfg(lib,
                     "language=\"English\";\nadapter=-1;\nWindowed=1;\n"
                     "WinX=320;\nWinY=180;\nWindowWidth=1280;\nWindowHeight=720;\n"
                     "renderW=1280;\nrenderH=720;\n");
  }
  if (o.both) {
    FakeHome other = flatpak ? FakeHome(home) : flatpak_home();
    other.install_steam();
    other.write_registry((flatpak ? o.native_steam_pid : o.steam_pid).value_or(0), o.active_user);
    s.other_library = other.add_library("SteamLibrary");
    const fs::path other_libs[] = {s.other_library};
    other.write_library_folders(other_libs);
    other.write_login_users(users);
    std::vector<WorkshopItem> items = o.workshop;
    for (auto& item : items) {
      item.latest_manifest.reset();
      item.latest_timeupdated.reset();
      item.damaged = false;
      item.unfinished = false;
    }
    const auto& only_there = flatpak ? o.native_only : o.flatpak_only;
    items.insert(items.end(), only_there.begin(), only_there.end());
    other.add_workshop_items(s.other_library, items);
  }
  if (o.steam_sim)
    write_sim_scenario(*o.steam_sim, lib, o.workshop, o.steam_sim->parent_path() / "steam-sim-state.json", 10,
                       o.offers);
  if (o.mods_fixture) {
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    add_mods_fixture(s, o.workshop, now.time_since_epoch().count());
  }
  return s;
}

std::optional<ExeVersion> parse_exe_version(std::string_view s) {
  ExeVersion v;
  std::uint16_t* parts[] = {&v.a, &v.b, &v.c, &v.d};
  for (int i = 0; i < 4; ++i) {
    auto dot = s.find('.');
    auto piece = s.substr(0, dot);
    auto [p, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), *parts[i]);
    if (ec != std::errc() || p != piece.data() + piece.size() || piece.empty()) return std::nullopt;
    if ((dot == std::string_view::npos) != (i == 3)) return std::nullopt;
    if (dot != std::string_view::npos) s.remove_prefix(dot + 1);
  }
  return v;
}

void apply_world(std::string_view world_json, SceneOptions& o) {
  const auto world = nlohmann::json::parse(world_json);
  if (world.contains("dayz_version")) {
    const auto text = world.at("dayz_version").get<std::string>();
    auto version = parse_exe_version(text);
    if (!version) throw std::runtime_error("dayz_version is not A.B.C.D: " + text);
    o.dayz = *version;
  }
  o.workshop.clear();
  o.offers.clear();
  for (const auto& mod : world.at("mods")) {
    const auto id = mod.at("id").get<std::uint64_t>();
    const auto title = mod.at("name").get<std::string>();
    const auto size = mod.at("size").get<std::uint64_t>();
    const auto updated = mod.at("updated").get<std::uint64_t>();
    o.offers.push_back({.id = id, .title = title, .bytes = size, .time_updated = updated});
    if (!mod.contains("home")) continue;
    const auto& home = mod.at("home");
    const auto installed = home.at("installed").get<std::uint64_t>();
    WorkshopItem item{.id = id, .title = title, .manifest = manifest_id(installed), .timeupdated = installed,
                      .size = size, .damaged = home.value("damaged", false),
                      .unfinished = home.value("unfinished", false)};
    // Steam has heard of the newer version: its manifest says so.
    if (updated > installed) {
      item.latest_manifest = manifest_id(updated);
      item.latest_timeupdated = updated;
    }
    o.workshop.push_back(std::move(item));
  }
}

}  // namespace tarnwick::fake
