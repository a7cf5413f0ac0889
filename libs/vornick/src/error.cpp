/*
 * Builds I/O errors from a system code or a text, and turns a kind with its detail into one line
 * for display. Time-outs, offline servers and truncated replies have fixed wording that leaves the
 * detail out.
 */
#include "vornick/error.hpp"

#include <fmt/format.h>

namespace vornick {

QueryError QueryError::io(std::error_code code) { return QueryError(Kind::Io, code.message()); }
QueryError QueryError::io(std::string description) { return QueryError(Kind::Io, std::move(description)); }

std::string QueryError::message() const {
  switch (kind_) {
    case Kind::Io: return fmt::format("I/O error: {}", detail_);
    case Kind::TimedOut: return "timed out";
    case Kind::Offline: return "server offline (port unreachable)";
    case Kind::Truncated: return "reply was truncated";
    case Kind::Malformed: return fmt::format("malformed reply: {}", detail_);
    case Kind::Unsupported: return fmt::format("unsupported: {}", detail_);
    case Kind::Http: return fmt::format("HTTP error: {}", detail_);
    case Kind::Config: return fmt::format("configuration error: {}", detail_);
  }
  // Reached only when kind_ matches no case above; the text is then empty.
  return {};
}

}  // namespace vornick
