// bench-mods <library folder> [--mods N] [--files N] [--small-files N] [--runs N]:
// lays out a Workshop library of 300 mods of 2,000 files each and one of
// 50,000 small files (once; a folder that holds one of the same shape already
// is reused), then times a forced check of every folder and a second scan
// that finds nothing busy, the median of five runs each. Prints `name value`
// lines; `bytes` is what the check found, for the caller to compare with
// `find`. The options make the tree and the runs smaller (`make test` runs
// it that way, once).
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "mods/mods_scan.hpp"
#include "platform/fs.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kFirstId = 2000000000;

struct Shape {
  int mods = 300;
  int files_per_mod = 2000;
  int small_files = 50000;
  int runs = 5;
};

// What a laid-out library's `.complete` holds: a library of another shape is laid out again.
std::string shape_text(const Shape& shape) {
  return fmt::format("{} {} {}\n", shape.mods, shape.files_per_mod, shape.small_files);
}

// The options after the folder, each `--name N` with N at least 1.
std::optional<Shape> read_options(std::span<char* const> args) {
  Shape shape;
  if (args.size() % 2 != 0) return std::nullopt;
  for (std::size_t i = 0; i < args.size(); i += 2) {
    const std::string_view name = args[i], value = args[i + 1];
    int* field = name == "--mods"          ? &shape.mods
                 : name == "--files"       ? &shape.files_per_mod
                 : name == "--small-files" ? &shape.small_files
                 : name == "--runs"        ? &shape.runs
                                           : nullptr;
    if (!field) return std::nullopt;
    const char* end = value.data() + value.size();
    const auto [stop, error] = std::from_chars(value.data(), end, *field);
    if (error != std::errc{} || stop != end || *field < 1) return std::nullopt;
  }
  return shape;
}

void write(const fs::path& p, std::size_t size) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  const std::string body(size, 'x');
  out.write(body.data(), static_cast<std::streamsize>(body.size()));
}

// A mod as Workshop mods come: name files, a few folders of game files.
std::uint64_t lay_out_mod(const fs::path& folder, std::uint64_t id, int files) {
  std::uint64_t bytes = 0;
  fs::create_directories(folder / "addons");
  fs::create_directories(folder / "keys");
  const std::string mod = fmt::format("name = \"Bench mod {}\";\n", id);
  write(folder / "mod.cpp", mod.size());
  bytes += mod.size();
  for (int part = 0; part <= files / 400; ++part) fs::create_directories(folder / "addons" / fmt::format("part{}", part));
  for (int i = 0; i < files - 1; ++i) {
    const fs::path sub = i % 50 == 0 ? folder / "keys" : folder / "addons" / fmt::format("part{}", i / 400);
    const std::size_t size = 16 + static_cast<std::size_t>((i * 37) % 480);
    write(sub / fmt::format("file{}.pbo", i), size);
    bytes += size;
  }
  return bytes;
}

void lay_out(const fs::path& library, const Shape& shape) {
  const fs::path content = library / "steamapps/workshop/content/221100";
  std::string installed;
  for (int m = 0; m <= shape.mods; ++m) {
    const std::uint64_t id = kFirstId + static_cast<std::uint64_t>(m);
    const std::uint64_t bytes =
        lay_out_mod(content / std::to_string(id), id, m == shape.mods ? shape.small_files : shape.files_per_mod);
    installed += fmt::format("\t\t\"{}\"\n\t\t{{\n\t\t\t\"size\"\t\t\"{}\"\n\t\t\t\"timeupdated\"\t\t\"1700000000\"\n"
                             "\t\t\t\"manifest\"\t\t\"5000000000000000001\"\n\t\t}}\n",
                             id, bytes);
  }
  std::ofstream(library / "steamapps/workshop/appworkshop_221100.acf")
      << fmt::format("\"AppWorkshop\"\n{{\n\t\"WorkshopItemsInstalled\"\n\t{{\n{}\t}}\n}}\n", installed);
  std::ofstream(library / ".complete") << shape_text(shape);
}

double median_ms(std::vector<double> v) {
  std::ranges::sort(v);
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const auto shape = argc >= 2 ? read_options(std::span(argv + 2, argv + argc)) : std::nullopt;
  if (!shape) {
    std::fputs("usage: bench-mods <library folder> [--mods N] [--files N] [--small-files N] [--runs N]\n", stderr);
    return 2;
  }
  const fs::path library = fs::absolute(argv[1]);
  if (platform::read_file(library / ".complete").value_or("") != shape_text(*shape)) {
    fs::remove_all(library);
    lay_out(library, *shape);
  }
  const fs::path libs[] = {library};
  tarnwick::mods::ModsState state{nullptr};

  // The first scan fills the cache and warms the file system's.
  auto first = tarnwick::mods::scan_mods(state, libs, false, nullptr);
  std::uint64_t bytes = 0;
  for (const auto& m : first->mods) bytes += m.size;

  std::vector<double> checks, scans;
  std::uint32_t walked = 0;
  for (int i = 0; i < shape->runs; ++i) {
    const auto t0 = Clock::now();
    auto check = tarnwick::mods::scan_mods(state, libs, true, nullptr, [](std::uint32_t, std::uint32_t) {});
    checks.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    walked = check->walked;
  }
  for (int i = 0; i < shape->runs; ++i) {
    const auto t0 = Clock::now();
    auto scan = tarnwick::mods::scan_mods(state, libs, false, nullptr);
    scans.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    if (scan->walked != 0 || scan->in_flight) {
      std::fputs("bench-mods: the second scan found something busy\n", stderr);
      return 1;
    }
  }
  fmt::print("mods {}\nbytes {}\nfolders_walked {}\ncheck_ms {:.2f}\nscan_cached_ms {:.2f}\n", first->mods.size(), bytes,
             walked, median_ms(checks), median_ms(scans));
  return 0;
}
