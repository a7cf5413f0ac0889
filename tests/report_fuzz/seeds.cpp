#include <string>
#include <vector>

std::vector<std::string> fuzz_seeds() {
  using namespace std::string_literals;
  return {
      "alice\0Gecko Rider\0Kestrel\0workstation7\0"
      "== \"Z:\\DayZ\\DayZ_x64.exe\" \"-name=Kestrel Alvarez\" \"-password=hunter2\" -connect=1.2.3.4:2302\r\n"
      "18:42:57.441 Player KESTREL (id=76561198000000001) ALICE gecko rider\r\n"s,
      "\xC3\x89lodie\0\0\0\0\xC3\x89LODIE \xC3\xA9lodie \xC4\xB0 -name=x -name=\"y z\" 765611980000000012"s,
      "bob\0bobs\0\0\0bobs bob BOB -password=a\"b\" \xE2\x84\xAA\n7656119800000000176561198000000001"s,
      "-name=\0\0\0\0\"-name=\"-name=\"\"-password=\r\n"s,
  };
}
