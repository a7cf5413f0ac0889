// Seeds of the counters file fuzz target.
#include <string>
#include <vector>

std::vector<std::string> fuzz_seeds() {
  return {
      R"({"day":20423,"saw":["1.2.3.4:2302","10.0.0.1:27016"],"joined":["1.2.3.4:2302"],)"
      R"("send_saw":["10.0.0.1:27016"],"send_joined":[]})",
      R"({"day":0,"saw":[],"joined":[],"send_saw":["x","x"],"send_joined":["\u00e9"],"extra":{"day":1}})",
      R"({"day":18446744073709551615,"saw":[],"joined":[],"send_saw":[],"send_joined":[],"day":1})",
      R"({"day":-1,"saw":[1],"joined":null,"send_saw":[],"send_joined":[]})",
      R"({"day":1.5e3,"saw":[],"joined":[],"send_saw":[],"send_joined":[]})",
  };
}
