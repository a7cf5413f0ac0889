#pragma once
// Valve's text key-value format, as Steam writes its own state files
// (registry.vdf, appworkshop_<app>.acf): quoted keys, each followed by a
// quoted value or a braced block of further pairs, and // comments.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::vdf {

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

// The document as one block node with an empty key. Strict: unbalanced
// braces, a key without a value, an unterminated string or nesting deeper
// than Steam ever writes give nothing. Escapes \\ \" \n \t inside quotes are
// undone; any other backslash stays as it is.
std::optional<Node> parse(std::string_view text);

}  // namespace tarnwick::vdf
