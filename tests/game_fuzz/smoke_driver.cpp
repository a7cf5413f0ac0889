// Runs a fuzz target over its seeds and many deterministic mutations of them.
// No coverage guidance: this is the short check every test run makes, not a
// fuzzing campaign. An argument sets the mutations per seed, for a target
// whose every input costs much more than parsing (one that writes files).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
std::vector<std::string> fuzz_seeds();

namespace {

constexpr int kMutantsPerSeed = 20000;
constexpr std::uint32_t kInteresting[] = {0, 1, 0x7F, 0x80, 0xFF, 0x7FFF, 0xFFFF, 0x80000000u,
                                          0xFFFFFFFFu, 16, 0x20b, '"', '{', '}', '\n', '\\'};

void run(const std::string& s) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

void mutate(std::string& s, std::mt19937& rng) {
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  const int steps = 1 + static_cast<int>(pick(8));
  for (int i = 0; i < steps; ++i) {
    switch (pick(6)) {
      case 0:
        if (!s.empty()) s[pick(s.size())] ^= static_cast<char>(1u << pick(8));
        break;
      case 1:
        if (!s.empty()) s[pick(s.size())] = static_cast<char>(kInteresting[pick(std::size(kInteresting))]);
        break;
      case 2:
        if (s.size() >= 4) {
          std::uint32_t v = kInteresting[pick(std::size(kInteresting))];
          std::size_t at = pick(s.size() - 3);
          for (int b = 0; b < 4; ++b) s[at + b] = static_cast<char>(v >> (8 * b));
        }
        break;
      case 3: s.insert(s.begin() + static_cast<std::ptrdiff_t>(pick(s.size() + 1)), static_cast<char>(pick(256))); break;
      case 4:
        if (!s.empty()) s.erase(pick(s.size()), 1 + pick(16));
        break;
      case 5:
        if (!s.empty()) s.resize(pick(s.size()));
        break;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int mutants_per_seed = argc > 1 ? std::atoi(argv[1]) : kMutantsPerSeed;
  std::mt19937 rng(20261201);
  std::size_t runs = 0;
  for (const auto& seed : fuzz_seeds()) {
    run(seed);
    for (int i = 0; i < mutants_per_seed; ++i) {
      std::string m = seed;
      mutate(m, rng);
      run(m);
      ++runs;
    }
  }
  for (int i = 0; i < 2000; ++i) {
    std::string noise(std::uniform_int_distribution<std::size_t>(0, 512)(rng), '\0');
    for (auto& c : noise) c = static_cast<char>(rng());
    run(noise);
    ++runs;
  }
  std::printf("%zu inputs, no fault\n", runs);
  return 0;
}
