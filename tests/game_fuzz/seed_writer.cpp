// Writes a fuzz target's seeds into a folder, one file each, as the first
// corpus of a libFuzzer run (`make fuzz`).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

std::vector<std::string> fuzz_seeds();

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  const auto seeds = fuzz_seeds();
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    std::ofstream out(folder / ("seed-" + std::to_string(i)), std::ios::binary | std::ios::trunc);
    out.write(seeds[i].data(), static_cast<std::streamsize>(seeds[i].size()));
    if (!out) {
      std::fprintf(stderr, "can't write the seeds into %s\n", argv[1]);
      return 1;
    }
  }
  return 0;
}
