#include <string>
#include <vector>

#include "fake_home/pe_image.hpp"

std::vector<std::string> fuzz_seeds() {
  return {tarnwick::fake::build_pe_with_version({1, 26, 0, 0}),
          tarnwick::fake::build_pe_with_version({1, 25, 4, 2})};
}
