/*
 * Turns the comma-separated keyword text of a server into a Keywords record. parse_keywords cuts
 * and trims the pieces; apply_piece offers each one to the flag names, then to the prefix rules,
 * then to the clock format, and files what none of them takes under other. The number parsers
 * judge the whole text they are given, because their refusal is what sends a piece on to the next
 * test. Bad input therefore ends up as text in the record and is not reported as an error.
 */
#include <charconv>
#include <cmath>
#include <limits>

#include "vornick/reader.hpp"
#include "vornick/wire.hpp"

namespace vornick {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Folds ASCII letters only, so the result does not depend on the locale.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// An optional '+' and one or more digits, nothing else, within `max`.
std::optional<std::uint64_t> parse_unsigned(std::string_view text, std::uint64_t max) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (!is_digit(c)) return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so value never passes max or wraps. With max 65535 and value 6553,
    // digit 5 passes (65530 / 10 = 6553) and digit 6 is refused (65529 / 10 = 6552).
    if (value > (max - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// Expects a piece with a colon and splits at the first one. Each side needs one or two digits, so
// "7:5" gives 7 and 5, while "12:34:56" fails because its minute part "34:56" is too long.
std::optional<GameTime> parse_time(std::string_view piece) {
  const auto colon = piece.find(':');
  const auto hour_text = piece.substr(0, colon);
  const auto minute_text = piece.substr(colon + 1);
  auto short_number = [](std::string_view t) -> std::optional<unsigned> {
    if (t.empty() || t.size() > 2) return std::nullopt;
    unsigned v = 0;
    for (char c : t) {
      if (!is_digit(c)) return std::nullopt;
      v = v * 10 + static_cast<unsigned>(c - '0');
    }
    return v;
  };
  const auto hour = short_number(hour_text);
  const auto minute = short_number(minute_text);
  if (!hour || !minute || *hour >= 24 || *minute >= 60) return std::nullopt;
  return GameTime{static_cast<std::uint8_t>(*hour), static_cast<std::uint8_t>(*minute)};
}

// The position of a token here is the index flag_field uses, so both lists must keep the same
// order and length.
constexpr std::string_view kFlagTokens[] = {"battleye", "external",     "privHive", "no3rd",
                                            "isDLC",    "whitelisting", "mod",      "allowedFilePatching"};

bool* flag_field(Keywords& k, std::size_t index) {
  bool* fields[] = {&k.battleye, &k.external, &k.privHive,     &k.no3rd,
                    &k.isDLC,    &k.whitelisting, &k.mod, &k.allowedFilePatching};
  return fields[index];
}

// A rule takes a piece that starts with its prefix when `apply` accepts the
// rest; rules are tried in this order ("entm" before "etm").
struct PrefixRule {
  std::string_view prefix;
  // Must leave the Keywords untouched when it returns false, because the same piece then goes on
  // to the later rules and tests.
  bool (*apply)(Keywords&, std::string_view rest);
};

constexpr std::uint64_t kU32Max = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t kU16Max = std::numeric_limits<std::uint16_t>::max();

constexpr PrefixRule kPrefixRules[] = {
    {"entm",
     [](Keywords& k, std::string_view rest) {
       auto v = parse_keyword_float(rest);
       if (v) k.night_accel = v;
       return v.has_value();
     }},
    {"etm",
     [](Keywords& k, std::string_view rest) {
       auto v = parse_keyword_float(rest);
       if (v) k.day_accel = v;
       return v.has_value();
     }},
    {"lqs",
     [](Keywords& k, std::string_view rest) {
       auto v = parse_unsigned(rest, kU32Max);
       if (v) k.queue = static_cast<std::uint32_t>(*v);
       return v.has_value();
     }},
    {"isDLC",
     [](Keywords& k, std::string_view rest) {
       auto v = parse_unsigned(rest, kU32Max);
       // The comma operator keeps both assignments under the if. A bare "isDLC" does not get this
       // far; the flag tokens take it first and leave dlc alone.
       if (v) k.dlc = static_cast<std::uint32_t>(*v), k.isDLC = true;
       return v.has_value();
     }},
    {"port",
     [](Keywords& k, std::string_view rest) {
       auto v = parse_unsigned(rest, kU16Max);
       if (v) k.port = static_cast<std::uint16_t>(*v);
       return v.has_value();
     }},
    {"shard",
     [](Keywords& k, std::string_view rest) {
       // Takes any rest, even an empty one, so a piece that starts with "shard" always stops here.
       k.shard = std::string(rest);
       return true;
     }},
};

// The first test that accepts the piece wins. "port2302" sets the port, but "port70000" exceeds
// 65535, is refused by its rule and lands in other. When a valued key repeats, the later piece
// overwrites the earlier one.
void apply_piece(Keywords& k, std::string_view piece) {
  for (std::size_t i = 0; i < std::size(kFlagTokens); ++i) {
    if (piece == kFlagTokens[i]) {
      *flag_field(k, i) = true;
      return;
    }
  }
  for (const auto& rule : kPrefixRules) {
    if (piece.starts_with(rule.prefix) && rule.apply(k, piece.substr(rule.prefix.size()))) return;
  }
  // Only digits and at least one colon count as a clock. "25:00" looks like one but is out of
  // range, so it is kept in time_text and not in other.
  const bool clock_like = piece.find(':') != std::string_view::npos &&
                          piece.find_first_not_of("0123456789:") == std::string_view::npos;
  if (clock_like) {
    if (auto t = parse_time(piece)) {
      k.time = *t;
    } else {
      k.time_text = std::string(piece);
    }
    return;
  }
  k.other.emplace_back(piece);
}

}  // namespace

// Accepts an optional sign followed by inf, infinity or nan in any case, or by a decimal number
// with an optional exponent. Anything left over gives nullopt. Numbers too large or too small for
// a float become infinity or zero instead of failing.
std::optional<float> parse_keyword_float(std::string_view text) {
  bool negative = false;
  std::string_view body = text;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  if (equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity")) {
    return negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
  }
  if (equals_ignoring_case(body, "nan")) {
    return negative ? -std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::quiet_NaN();
  }
  // Check the grammar by hand: from_chars would also take "nan(...)", hex
  // digits after "0x" in some modes, and refuses a leading '+'.
  std::size_t i = 0;
  // Digits are counted as well as checked, since the counts give the size of the number if
  // from_chars cannot represent it.
  long long integer_digits = 0;
  long long fraction_digits = 0;
  bool point = false;
  // Where the first non-zero digit stands, to tell overflow from underflow
  // when from_chars reports out of range.
  long long first_integer_index = -1;
  long long first_fraction_position = -1;
  for (; i < body.size(); ++i) {
    const char c = body[i];
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    // A second point also ends the loop here; the exponent check below then refuses it, as in
    // "1.2.3".
    if (!is_digit(c)) break;
    const bool first_nonzero = c != '0' && first_integer_index < 0 && first_fraction_position < 0;
    if (point) {
      ++fraction_digits;
      if (first_nonzero) first_fraction_position = fraction_digits;
    } else {
      if (first_nonzero) first_integer_index = integer_digits;
      ++integer_digits;
    }
  }
  // At least one digit is needed on either side of the point: "5." and ".5" pass, "." and "e5" do
  // not.
  if (integer_digits + fraction_digits == 0) return std::nullopt;
  // The value is 0.d1d2... times ten to the power `magnitude` (+ exponent).
  const long long magnitude = first_integer_index >= 0    ? integer_digits - first_integer_index
                              : first_fraction_position >= 0 ? 1 - first_fraction_position
                                                              : 0;
  // Examples for magnitude: "0012.5" has 4 integer digits with the first non-zero at index 2,
  // giving 2 (0.125 times 10^2); "0.005" has it at fraction position 3, giving -2 (0.5 times
  // 10^-2).
  long long exponent = 0;
  if (i < body.size()) {
    if (body[i] != 'e' && body[i] != 'E') return std::nullopt;
    ++i;
    bool exp_negative = false;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) {
      exp_negative = body[i] == '-';
      ++i;
    }
    if (i >= body.size()) return std::nullopt;
    for (; i < body.size(); ++i) {
      if (!is_digit(body[i])) return std::nullopt;
      // Stops growing at a billion so that a long exponent cannot overflow; the remaining digits
      // are still checked.
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (body[i] - '0');
    }
    if (exp_negative) exponent = -exponent;
  }
  float value = 0;
  // Works on the text without its sign, which is put back at the end, so "-0" yields negative
  // zero. For "1e39" the out-of-range branch sees 1 + 39 > 0 and picks infinity; for "1e-50" it
  // sees 1 - 50 and picks zero.
  const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // from_chars leaves the value alone when the nearest float is infinite or
    // zero; the decimal exponent of the leading digit says which.
    value = magnitude + exponent > 0 ? std::numeric_limits<float>::infinity() : 0.0f;
  } else if (ec != std::errc() || end != body.data() + body.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

Keywords parse_keywords(std::string_view text) {
  Keywords k;
  std::size_t start = 0;
  // The <= lets the piece after the last comma be handled, even when it is empty; start then
  // becomes size + 1 and ends the loop.
  while (start <= text.size()) {
    auto comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    const auto piece = trim_white_space(text.substr(start, comma - start));
    if (!piece.empty()) apply_piece(k, piece);
    start = comma + 1;
  }
  return k;
}

}  // namespace vornick
