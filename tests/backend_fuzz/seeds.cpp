// Seeds of the backend client's fuzz target: Retry-After values.
#include <string>
#include <vector>

std::vector<std::string> fuzz_seeds() {
  return {"120", " +7 ", "4294967295", "4294967296", "000000000000000000000030",
          "Wed, 21 Oct 2026 07:28:00 GMT", "1.5", "-1", "\xC2\xA0" "60\xE2\x80\x83", "\xFF" "5"};
}
