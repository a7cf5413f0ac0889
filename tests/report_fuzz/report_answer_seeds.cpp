// Seeds of the report answer fuzz target: flags, a little-endian status and
// the body.
#include <string>
#include <vector>

std::vector<std::string> fuzz_seeds() {
  using namespace std::string_literals;
  return {
      "\x00\xC8\x00{\"id\":\"R-7Q2K\"}"s,
      "\x00\xC9\x00{\"id\":42,\"other\":\"x\"}"s,
      "\x00\xC8\x00{\"id\":\"\xC3\x28\xFF\"}"s,
      "\x00\xC8\x00[\"id\"]"s,
      "\x00\xAD\x01"s,
      "\x04\xC8\x00{\"id\":\"cut"s,
      "\x01\x00\x00Couldn't connect to server"s,
      "\x03\x00\x00Operation too slow"s,
  };
}
