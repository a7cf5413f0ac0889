#include "sim_files.hpp"

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "platform/fs.hpp"

namespace vestrel_steam {
namespace fs = std::filesystem;
namespace {

constexpr std::uint64_t kManifestLimit = 16 * 1024 * 1024;
constexpr std::string_view kManifestFile = "appworkshop_221100.acf";
constexpr std::uint64_t kManifestIdBase = 5'000'000'000'000'000'000ull;

// Steam's key-value text, read as loosely as Steam writes it: quoted or bare
// words, braces, // comments. Anything else gives nothing.
struct Kv {
  std::string key;
  std::string value;
  bool block = false;
  std::vector<Kv> children;
};

class KvReader {
 public:
  explicit KvReader(std::string_view s) : s_(s) {}

  std::optional<std::vector<Kv>> document() {
    auto entries = block(0);
    if (!entries || !at_end()) return std::nullopt;
    return entries;
  }

 private:
  enum class Tok { Word, Open, Close, End, Bad };

  bool at_end() {
    skip();
    return pos_ >= s_.size();
  }
  void skip() {
    while (pos_ < s_.size()) {
      const char c = s_[pos_];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') ++pos_;
      else if (s_.substr(pos_, 2) == "//") pos_ = std::min(s_.find('\n', pos_), s_.size());
      else return;
    }
  }
  Tok next(std::string& word) {
    skip();
    if (pos_ >= s_.size()) return Tok::End;
    const char c = s_[pos_];
    if (c == '{' || c == '}') {
      ++pos_;
      return c == '{' ? Tok::Open : Tok::Close;
    }
    word.clear();
    if (c == '"') {
      for (++pos_; pos_ < s_.size(); ++pos_) {
        if (s_[pos_] == '"') {
          ++pos_;
          return Tok::Word;
        }
        if (s_[pos_] == '\\' && pos_ + 1 < s_.size()) ++pos_;
        word.push_back(s_[pos_]);
      }
      return Tok::Bad;
    }
    while (pos_ < s_.size() && !std::string_view(" \t\r\n{}\"").contains(s_[pos_])) word.push_back(s_[pos_++]);
    return Tok::Word;
  }
  std::optional<std::vector<Kv>> block(int depth) {
    if (depth > 32) return std::nullopt;
    std::vector<Kv> out;
    for (;;) {
      Kv kv;
      switch (next(kv.key)) {
        case Tok::End: return depth == 0 ? std::optional(std::move(out)) : std::nullopt;
        case Tok::Close: return depth > 0 ? std::optional(std::move(out)) : std::nullopt;
        case Tok::Word: break;
        default: return std::nullopt;
      }
      switch (next(kv.value)) {
        case Tok::Word: break;
        case Tok::Open: {
          auto children = block(depth + 1);
          if (!children) return std::nullopt;
          kv.block = true;
          kv.value.clear();
          kv.children = std::move(*children);
          break;
        }
        default: return std::nullopt;
      }
      out.push_back(std::move(kv));
    }
  }

  std::string_view s_;
  std::size_t pos_ = 0;
};

bool same_key(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return std::tolower(static_cast<unsigned char>(x)) ==
                                                               std::tolower(static_cast<unsigned char>(y)); });
}

Kv& child_block(std::vector<Kv>& in, std::string_view key) {
  for (auto& kv : in)
    if (kv.block && same_key(kv.key, key)) return kv;
  in.push_back(Kv{std::string(key), {}, true, {}});
  return in.back();
}

// Replaces the item's block, or adds it at the end.
void set_item(Kv& list, std::uint64_t id, std::vector<std::pair<std::string, std::string>> values) {
  const std::string key = std::to_string(id);
  Kv item{key, {}, true, {}};
  for (auto& [k, v] : values) item.children.push_back(Kv{std::move(k), std::move(v), false, {}});
  auto it = std::ranges::find_if(list.children, [&](const Kv& kv) { return kv.key == key; });
  if (it != list.children.end()) *it = std::move(item);
  else list.children.push_back(std::move(item));
}

std::string vdf_quoted(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

void write_kv(std::string& out, const std::vector<Kv>& entries, int depth) {
  const std::string tabs(static_cast<std::size_t>(depth), '\t');
  for (const auto& kv : entries) {
    if (kv.block) {
      out += fmt::format("{}{}\n{}{{\n", tabs, vdf_quoted(kv.key), tabs);
      write_kv(out, kv.children, depth + 1);
      out += tabs + "}\n";
    } else {
      out += fmt::format("{}{}\t\t{}\n", tabs, vdf_quoted(kv.key), vdf_quoted(kv.value));
    }
  }
}

}  // namespace

std::string sim_manifest_id(std::uint32_t time_updated) { return std::to_string(kManifestIdBase + time_updated); }

std::string manifest_with_item(std::string_view old_text, const InstalledFiles& item) {
  std::vector<Kv> doc = KvReader(old_text).document().value_or(std::vector<Kv>{});
  Kv& root = child_block(doc, "AppWorkshop");
  if (std::ranges::none_of(root.children, [](const Kv& kv) { return same_key(kv.key, "appid"); }))
    root.children.insert(root.children.begin(), Kv{"appid", "221100", false, {}});
  const std::string manifest = sim_manifest_id(item.time_updated);
  const std::string time = std::to_string(item.time_updated);
  set_item(child_block(root.children, "WorkshopItemsInstalled"), item.id,
           {{"size", std::to_string(item.size)}, {"timeupdated", time}, {"manifest", manifest}});
  set_item(child_block(root.children, "WorkshopItemDetails"), item.id,
           {{"manifest", manifest},
            {"timeupdated", time},
            {"timetouched", time},
            {"latest_timeupdated", time},
            {"latest_manifest", manifest}});
  std::string out;
  write_kv(out, doc, 0);
  return out;
}

std::expected<void, std::string> write_installed_item(const InstalledFiles& item) {
  std::error_code ec;
  fs::create_directories(item.folder / "addons", ec);
  if (ec) return std::unexpected(fmt::format("{}: {}", item.folder.string(), ec.message()));
  const std::string name = vdf_quoted(item.title);
  const std::pair<fs::path, std::string> files[] = {
      {item.folder / "mod.cpp", fmt::format("name = {};\npicture = \"\";\nactionName = \"Website\";\n", name)},
      {item.folder / "meta.cpp",
       fmt::format("protocol = 1;\npublishedid = {};\nname = {};\ntimestamp = {};\n", item.id, name,
                   item.time_updated)},
  };
  std::uint64_t written = 0;
  for (const auto& [path, bytes] : files) {
    if (auto ok = platform::write_file_atomic(path, bytes, platform::Durability::kRenameOnly); !ok)
      return std::unexpected(fmt::format("{}: {}", path.string(), ok.error()));
    written += bytes.size();
  }
  // The game file makes up the rest of the size the manifest records, so the
  // mods scan finds the folder whole; it is a hole, so a demo's gigabytes
  // take no room on disk.
  const fs::path pbo = item.folder / "addons" / fmt::format("item_{}.pbo", item.id);
  if (auto ok = platform::write_file_atomic(pbo, std::string(1, '\0'), platform::Durability::kRenameOnly); !ok)
    return std::unexpected(fmt::format("{}: {}", pbo.string(), ok.error()));
  fs::resize_file(pbo, std::max<std::uint64_t>(item.size > written ? item.size - written : 0, 1), ec);
  if (ec) return std::unexpected(fmt::format("{}: {}", pbo.string(), ec.message()));

  const fs::path acf = item.library / "steamapps" / "workshop" / kManifestFile;
  fs::create_directories(acf.parent_path(), ec);
  const std::string old = platform::read_file(acf, kManifestLimit).value_or("");
  if (auto ok = platform::write_file_atomic(acf, manifest_with_item(old, item), platform::Durability::kRenameOnly);
      !ok)
    return std::unexpected(fmt::format("{}: {}", acf.string(), ok.error()));
  return {};
}

}  // namespace vestrel_steam
