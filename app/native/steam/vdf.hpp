#pragma once
// Valve's text key-value format (KeyValues), as Steam writes its own state
// files (registry.vdf, libraryfolders.vdf, loginusers.vdf,
// appworkshop_<app>.acf): keys, each followed by a value or a braced block of
// further pairs, and // comments. One lexer serves two readers with rules of
// their own:
//  - `vdf::parse`, strict: the files where a damaged document must not be
//    half-believed (Steam's state, its library list, its accounts);
//  - `parse_vdf`, forgiving: the Workshop manifests, of which whatever could
//    be read before a break is still worth having.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// The text being read and the read position.
struct VdfCursor {
  std::string_view text;
  std::size_t pos = 0;
  // The text ended inside quoted text (or right after a backslash there);
  // the lexer then answered the end of input.
  bool cut = false;
};

// What a backslash inside quoted text does. Both readers turn \n into a line
// feed, \t into a tab, \" into a quote and \\ into one backslash.
enum class VdfEscapes {
  kTakeByte,       // a backslash before any other byte stands for that byte alone
  kKeepBackslash,  // a backslash before any other byte stays, with the byte
};

struct VdfToken {
  enum class Kind { kText, kOpen, kClose, kEnd };
  Kind kind = Kind::kEnd;
  std::string text;     // of kText, invalid UTF-8 replaced by U+FFFD
  bool quoted = false;  // kText that stood between double quotes
  bool operator==(const VdfToken&) const = default;
};

// The next token, moving the cursor past it. Whitespace is space, tab, line
// feed, carriage return and form feed; "//" where a token may begin starts a
// comment to the end of the line. Unquoted text runs to the next whitespace,
// quote or brace.
VdfToken vdf_next_token(VdfCursor& cursor, VdfEscapes escapes = VdfEscapes::kTakeByte);

// One key and its value: text, or (is_object) a list of children in file
// order, repeated keys kept.
struct VdfEntry {
  std::string key;
  bool is_object = false;
  std::string text;
  std::vector<VdfEntry> children;
};

// The forgiving reader: entries until the end of the current object (a close
// brace, consumed) or of the text. It never fails: a key followed by a brace
// that closes or by the end is dropped, and the entries read so far stand.
// Above depth 32 it answers nothing at once, so deeper objects lose their
// children to the object at depth 32. The top level is depth 0.
std::vector<VdfEntry> parse_vdf(VdfCursor& cursor, int depth);

namespace vdf {

struct Node {
  std::string key;
  std::string text;            // the value of a leaf
  std::vector<Node> children;  // the pairs of a block
  bool is_block = false;

  // The first child with this key, compared without regard to ASCII case
  // (Steam itself does not care about the case of its keys).
  const Node* find(std::string_view key) const;
  // The text of the first leaf child with this key.
  std::optional<std::string_view> value(std::string_view key) const;
  // Follows a path of block keys, e.g. {"Registry", "HKCU", "Software"}.
  const Node* path(std::initializer_list<std::string_view> keys) const;
};

// The strict reader: the document as one block node with an empty key, or
// nothing when the braces don't balance, a key has no value, a quote is
// never closed, a word stands without quotes or blocks nest deeper than 32
// levels (deeper than Steam ever writes). A UTF-8 byte-order mark at the
// start is skipped. Unknown escapes keep their backslash.
std::optional<Node> parse(std::string_view text);

}  // namespace vdf
}  // namespace tarnwick
