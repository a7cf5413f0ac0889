#pragma once
// The one error type of the query library. Its messages reach the player's
// screen (shortened by the live service), so the texts are fixed.
#include <string>
#include <system_error>

namespace vornick {

class QueryError {
 public:
  enum class Kind { Io, TimedOut, Offline, Truncated, Malformed, Unsupported, Http, Config };

  static QueryError io(std::error_code code);
  static QueryError io(std::string description);
  static QueryError timed_out() { return QueryError(Kind::TimedOut, {}); }
  static QueryError offline() { return QueryError(Kind::Offline, {}); }
  static QueryError truncated() { return QueryError(Kind::Truncated, {}); }
  static QueryError malformed(std::string text) { return QueryError(Kind::Malformed, std::move(text)); }
  static QueryError unsupported(std::string text) { return QueryError(Kind::Unsupported, std::move(text)); }
  static QueryError http(std::string text) { return QueryError(Kind::Http, std::move(text)); }
  static QueryError config(std::string text) { return QueryError(Kind::Config, std::move(text)); }

  Kind kind() const { return kind_; }
  // The variant's own text: the system error's description for Io, the
  // detail for Malformed/Unsupported/Http/Config, empty for the others.
  const std::string& detail() const { return detail_; }
  std::string message() const;

  bool operator==(const QueryError&) const = default;

 private:
  QueryError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}
  Kind kind_;
  std::string detail_;
};

}  // namespace vornick
