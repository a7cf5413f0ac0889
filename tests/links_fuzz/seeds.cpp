// Seeds of the address fuzz target: join links, start arguments and what a
// player types.
#include <string>
#include <vector>

std::vector<std::string> fuzz_seeds() {
  return {
      "tarnwick://join/203.0.113.7:2302",
      "tarnwick://join/10.0.0.1:000027016///",
      "  TarnWick://join/1.2.3.4:5\t\n",
      "203.0.113.7:27016",
      "  play.example.org:+2302 ",
      "255.255.255.255:65535",
      "1.02.3.4:2302",
      "example.org",
      "\xC2\xA0" "dayz-1.example.org:0\xE2\x80\x83",
      "tarnwick://signed-in/token?nonce=abc",
  };
}
