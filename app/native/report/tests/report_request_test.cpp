/*
 * Passes JSON texts through the argument reader and compares the entire outcome, either the
 * request or the exact complaint. One table covers both accepted shapes, the object and the array
 * of four.
 */
#include "report/report_request.hpp"

#include <gtest/gtest.h>

#include "shell/args.hpp"

namespace tarnwick::report {
namespace {

// Malformed JSON would throw here before the reader runs, so each case has to be valid JSON.
std::expected<ReportRequest, std::string> read(std::string_view json) {
  return args::Reader<ReportRequest>::read(nlohmann::json::parse(json));
}

TEST(ReportRequestReader, ObjectOrFourValuesAndTheExactComplaints) {
  // Unknown keys such as "other" are ignored in an object, while an array of any length but four
  // is refused. An absent "message" key is a missing field, but a null in its array place is a
  // value of the wrong kind, hence the different complaints.
  const struct {
    const char* json;
    std::expected<ReportRequest, std::string> want;
  } cases[] = {
      {R"({"message":"m","page":"servers"})", ReportRequest{"m", "servers", std::nullopt, std::nullopt}},
      {R"({"message":"m","page":"servers","server":null,"join":null,"other":1})",
       ReportRequest{"m", "servers", std::nullopt, std::nullopt}},
      {R"({"message":"m","page":"servers","server":"1.2.3.4:2303","join":"downloading"})",
       ReportRequest{"m", "servers", "1.2.3.4:2303", "downloading"}},
      {R"(["m","mods",null,"error: Wrong password"])", ReportRequest{"m", "mods", std::nullopt, "error: Wrong password"}},
      {R"({"page":"servers"})", std::unexpected("missing field `message`")},
      {R"({"message":"m"})", std::unexpected("missing field `page`")},
      {R"({"message":7,"page":"servers"})", std::unexpected("field `message`: expected a text, found 7")},
      {R"({"message":"m","page":"servers","server":5})", std::unexpected("field `server`: expected a text, found 5")},
      {R"({"message":"m","page":null})", std::unexpected("field `page`: expected a text, found null")},
      {R"(["m","mods",null])", std::unexpected("invalid length 3, expected struct ReportRequest with 4 elements")},
      {R"(["m","mods",null,null,null])",
       std::unexpected("invalid length 5, expected struct ReportRequest with 4 elements")},
      {R"([null,"mods",null,null])", std::unexpected("field `message`: expected a text, found null")},
      {R"("m")", std::unexpected("expected struct ReportRequest, found a text")},
      {R"(null)", std::unexpected("expected struct ReportRequest, found null")},
  };
  // A request is compared through its defaulted equality, so a server and a join that swapped
  // places would be caught.
  for (const auto& c : cases) EXPECT_EQ(read(c.json), c.want) << c.json;
}

}  // namespace
}  // namespace tarnwick::report
