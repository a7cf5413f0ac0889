#include <string>
#include <vector>

std::vector<std::string> fuzz_seeds() {
  const std::string token = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
  const std::string prefix = "tarnwick://signed-in/";
  return {
      prefix + token + "?app=00112233445566778899aabbccddeeff",
      prefix + token + "///?app=AbCdEf0123456789//",
      prefix + token + "?app=00112233445566778899aabbccddeeff&x=1",
      prefix + token + "?APP=00112233445566778899aabbccddeeff",
      prefix + "?app=" + token,
      prefix,
  };
}
