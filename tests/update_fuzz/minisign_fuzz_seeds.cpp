// Seeds of the minisign fuzz target: a key and two signatures (one of each
// algorithm) made by tarnwick-release-sign.
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kKey = "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXk6IDJGQjBBQjAxRUExQjlDODcKUldTSG5CdnFBYXV3TDRLbDYySDlVL0NiWXVTcGNLM0VINCsyK2k2SEdjMDZpU2t0WXJJcUpaMHUK";
constexpr std::string_view kSignature = "dW50cnVzdGVkIGNvbW1lbnQ6IHNpZ25hdHVyZSBmcm9tIHRhcm53aWNrLXJlbGVhc2Utc2lnbgpSV1NIbkJ2cUFhdXdMek54bzA0Z3hLZXFNUjEycWt3a2tKOFZ2aVBqSGVZaGpCaDljQitNSHBZVDBsR0N0MnVYQVROZDkvYUJZTXd5dTI2ck1pZUZWZzJKYVJyUEQ1VHhyZ1E9CnRydXN0ZWQgY29tbWVudDogZmlsZTp1cGQtc2VlZC5iaW4KYldpK1BYZ1VCb2Z5V0t4OXpxMTBNWVdUaGMwaGhkc0lIYk13cXRzUGJOcjBRVXJQQ2E5aTQ5YUhWa2hNUEJKTjYyOGJYYzBYb1VDTjMySnVVNTRVRHc9PQo=";
constexpr std::string_view kPrehashed = "dW50cnVzdGVkIGNvbW1lbnQ6IHNpZ25hdHVyZSBmcm9tIHRhcm53aWNrLXJlbGVhc2Utc2lnbgpSVVNIbkJ2cUFhdXdMMWlrQ01OTkxOL0RlZmpXYkdITStObFo1SERubmlkTU1HSnpuei9BWWdJMVNLSDgyUzlXZTNWdlhER2RMR3JOaU13NnhoZm5WcE54RVFTNzJEL21NQW89CnRydXN0ZWQgY29tbWVudDogZmlsZTp1cGQtc2VlZC5iaW4KWjM5K0VCOE5MSWhCakIxK01FM1dZTGhTZ0dLZTRDS2U2UUM5OTNENXdtTXF6cEQvLzc1OEJNZ1dNRkpoeStVOVpnT3Z3NUU1VDZVTHdwTitKckpNQ1E9PQo=";

// Builds one input as key, NUL, signature, NUL, payload. The base64 constants hold no NUL, so the
// first two NULs mark the ends of the fields. Each is appended as a char, because += with the
// literal "\0" would read it as an empty C string and add nothing.
std::string joined(std::string_view key, std::string_view signature) {
  std::string out(key);
  out += '\0';
  out += signature;
  out += '\0';
  out += "release payload";
  return out;
}

}  // namespace

std::vector<std::string> fuzz_seeds() {
  // The two joined inputs share key and payload and differ only in the signature. The last two
  // seeds are a bare key and a bare signature, with no separator and no payload.
  return {joined(kKey, kSignature), joined(kKey, kPrehashed), std::string(kKey), std::string(kSignature)};
}
