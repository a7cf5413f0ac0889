// Seeds of the manifest fuzz target.
#include <string>
#include <vector>

std::vector<std::string> fuzz_seeds() {
  // Four seeds: the first two literals have no comma between them and join into one JSON text. The
  // last seed is a bare version string, not JSON.
  return {
      R"({"version":"0.1.65","notes":"Fixes.","pub_date":"2026-12-01T10:00:00Z",)"
      R"("platforms":{"linux-x86_64":{"url":"https://example.test/r.tar","signature":"c2ln"}}})",
      R"({"version":"1.0.0-rc.1+build.5","platforms":{"windows-x86_64":{"url":"u","signature":"s"}}})",
      R"({"version":"0.1.64","notes":null,"platforms":{"linux-x86_64":{"url":"u","signature":"s"}}})",
      "1.0.0-alpha.beta.11+exp.sha.5114f85",
  };
}
