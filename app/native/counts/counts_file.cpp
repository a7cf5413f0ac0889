// "counts.json" and the server keys it holds: the file's text both ways.
// Apart from the counting and uploads in counts.cpp, so it builds alone.
#include "counts/counts.hpp"

#include <set>

namespace tarnwick {
namespace {

// A decimal number of 1 to `max_digits` digits without a sign; `zero_prefix`
// allows leading zeros. nullopt when it doesn't fit `max_value`.
std::optional<std::uint32_t> read_decimal(std::string_view s, std::size_t max_digits, bool zero_prefix,
                                          std::uint32_t max_value) {
  // The digit count covers leading zeros too, so an address part such as "0001" fails here before
  // its value is looked at.
  if (s.empty() || s.size() > max_digits) return std::nullopt;
  if (!zero_prefix && s.size() > 1 && s[0] == '0') return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    // Checking after each digit keeps v at or below max_value before the next multiplication, so a
    // long run of digits can't overflow the 64-bit sum.
    if (v > max_value) return std::nullopt;
  }
  return static_cast<std::uint32_t>(v);
}

bool string_list(const nlohmann::json& v) {
  if (!v.is_array()) return false;
  for (const auto& e : v)
    if (!e.is_string()) return false;
  return true;
}

}  // namespace

bool is_server_key(std::string_view key) {
  if (key.size() > kMaxServerKeyLength) return false;
  const auto colon = key.find(':');
  if (colon == std::string_view::npos) return false;
  std::string_view address = key.substr(0, colon);
  for (int part = 0; part < 4; ++part) {
    // The last part takes the whole rest of the address, so in "1.2.3.4.5" it is "4.5" and
    // read_decimal stops at the dot.
    const auto dot = part < 3 ? address.find('.') : address.size();
    if (dot == std::string_view::npos) return false;
    if (!read_decimal(address.substr(0, dot), 3, false, 255)) return false;
    address = part < 3 ? address.substr(dot + 1) : std::string_view{};
  }
  // The key is already at most 21 bytes, so this digit limit rejects nothing more; "00080" reads
  // as 80, and a second colon fails as a non-digit.
  auto port = read_decimal(key.substr(colon + 1), kMaxServerKeyLength, true, 65535);
  return port && *port != 0;
}

std::optional<Day> parse_counts_file(std::string_view bytes) {
  static const std::set<std::string, std::less<>> kFields = {"day", "saw", "joined", "send_saw", "send_joined"};
  // The parser stops at a NUL byte as if the input ended there.
  if (bytes.find('\0') != std::string_view::npos) return std::nullopt;
  bool repeated = false;
  std::set<std::string, std::less<>> seen;
  // The finished object holds one value per name, so a repeated field can be noticed only while
  // parsing. Depth 1 means the outermost object's own keys; a "day" nested inside an unknown field
  // isn't counted.
  auto note_keys = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    if (event == nlohmann::json::parse_event_t::key && depth == 1) {
      const auto& name = parsed.get_ref<const std::string&>();
      if (kFields.contains(name) && !seen.insert(name).second) repeated = true;
    }
    return true;
  };
  auto doc = nlohmann::json::parse(bytes, note_keys, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object() || repeated) return std::nullopt;
  for (const auto& f : kFields)
    if (!doc.contains(f)) return std::nullopt;
  const auto& day = doc["day"];
  // 5.0 is a float and fails both tests, as does a number too large for 64 bits, which the parser
  // also stores as a float.
  if (!day.is_number_unsigned() && !(day.is_number_integer() && day.get<std::int64_t>() >= 0)) return std::nullopt;
  for (const char* f : {"saw", "joined", "send_saw", "send_joined"})
    if (!string_list(doc[f])) return std::nullopt;

  Day out;
  out.day = day.get<std::uint64_t>();
  // Repeats collapse in the two sets, while the queues below keep theirs along with the file's
  // order.
  for (const auto& k : doc["saw"]) out.saw.insert(k.get<std::string>());
  for (const auto& k : doc["joined"]) out.joined.insert(k.get<std::string>());
  for (const auto& k : doc["send_saw"]) out.send_saw.push_back(k.get<std::string>());
  for (const auto& k : doc["send_joined"]) out.send_joined.push_back(k.get<std::string>());
  return out;
}

std::string write_counts_file(const Day& day) {
  nlohmann::ordered_json doc;
  doc["day"] = day.day;
  doc["saw"] = day.saw;
  doc["joined"] = day.joined;
  doc["send_saw"] = day.send_saw;
  doc["send_joined"] = day.send_joined;
  // Invalid UTF-8 in a key is replaced; the default handler would throw from here.
  return doc.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace tarnwick
