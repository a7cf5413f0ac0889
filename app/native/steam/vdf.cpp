/*
 * Both readers pull tokens in pairs, a key and then its value, from one cursor, and call
 * themselves when the value is an open brace. The cursor is the state the levels share: a nested
 * call that meets its closing brace leaves the position just past it, and the outer level reads on
 * from there. A token that doesn't fit ends the current level in the forgiving reader, while in
 * the strict one it fails the whole document. Node's lookups then walk the finished tree, taking
 * the first match in file order.
 */
#include "steam/vdf.hpp"

#include "platform/text.hpp"
#include "steam/plain_text.hpp"

namespace tarnwick {
namespace {

// Bounds the recursion of both readers, so a long run of open braces can't use up the stack.
constexpr int kMaxDepth = 32;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Vertical tab is not whitespace here: Steam never writes it, and the
// manifests' reader must read it as part of a word.
bool is_vdf_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

void skip_space_and_comments(VdfCursor& c) {
  const std::string_view s = c.text;
  while (c.pos < s.size()) {
    if (is_vdf_space(s[c.pos])) {
      ++c.pos;
    } else if (s[c.pos] == '/' && c.pos + 1 < s.size() && s[c.pos + 1] == '/') {
      const auto nl = s.find('\n', c.pos);
      // The line feed itself is left for the next round, which skips it as whitespace.
      c.pos = nl == std::string_view::npos ? s.size() : nl;
    } else {
      return;
    }
  }
}

VdfToken text_token(std::string_view bytes, bool quoted) {
  return VdfToken{VdfToken::Kind::kText, platform::to_utf8_lossy(bytes), quoted};
}

}  // namespace

VdfToken vdf_next_token(VdfCursor& c, VdfEscapes escapes) {
  skip_space_and_comments(c);
  const std::string_view s = c.text;
  if (c.pos >= s.size()) return {};
  const char first = s[c.pos];
  if (first == '{' || first == '}') {
    ++c.pos;
    return VdfToken{first == '{' ? VdfToken::Kind::kOpen : VdfToken::Kind::kClose, {}, false};
  }
  if (first == '"') {
    std::string bytes;
    for (std::size_t i = c.pos + 1; i < s.size(); ++i) {
      const char b = s[i];
      if (b == '"') {
        c.pos = i + 1;
        return text_token(bytes, true);
      }
      if (b != '\\') {
        bytes.push_back(b);
        continue;
      }
      // Steps onto the escaped byte, so an escaped quote isn't taken for the closing one. Text
      // that ends right after the backslash leaves the loop for the cut case below.
      if (++i >= s.size()) break;
      const char e = s[i];
      // With the text C:\games, kTakeByte gives C:games and kKeepBackslash gives C:\games; C:\new
      // gets a line feed in both modes.
      if (e == 'n') bytes.push_back('\n');
      else if (e == 't') bytes.push_back('\t');
      else if (e == '"' || e == '\\' || escapes == VdfEscapes::kTakeByte) bytes.push_back(e);
      else bytes.append({'\\', e});
    }
    // Ended inside the quotes: the partial text is dropped.
    c.pos = s.size();
    // The token returned is the same kEnd as at a proper end of the text; this flag is what lets
    // read_block tell the two apart.
    c.cut = true;
    return {};
  }
  const std::size_t start = c.pos;
  // The first byte is known to be part of a word, so at least one byte is consumed and the
  // readers' loops advance. A "//" inside a word doesn't start a comment: a//b is one token.
  while (c.pos < s.size() && !is_vdf_space(s[c.pos]) && s[c.pos] != '"' && s[c.pos] != '{' && s[c.pos] != '}')
    ++c.pos;
  return text_token(s.substr(start, c.pos - start), false);
}

std::vector<VdfEntry> parse_vdf(VdfCursor& cursor, int depth) {
  std::vector<VdfEntry> entries;
  // Nothing is consumed here, so the caller at depth 32 reads the pairs behind the brace as its
  // own and takes that object's closing brace for its own end.
  if (depth > kMaxDepth) return entries;
  for (;;) {
    VdfToken key = vdf_next_token(cursor);
    if (key.kind != VdfToken::Kind::kText) return entries;
    VdfToken value = vdf_next_token(cursor);
    if (value.kind == VdfToken::Kind::kText) {
      entries.push_back(VdfEntry{std::move(key.text), false, std::move(value.text), {}});
    } else if (value.kind == VdfToken::Kind::kOpen) {
      VdfEntry entry{std::move(key.text), true, {}, {}};
      // If the text ends inside the object, the children read so far are kept, and the next key
      // read here meets the end too.
      entry.children = parse_vdf(cursor, depth + 1);
      entries.push_back(std::move(entry));
    } else {
      return entries;
    }
  }
}

namespace vdf {
namespace {

// Reads pairs until a closing brace (depth > 0) or the end (depth 0).
bool read_block(VdfCursor& c, Node& into, int depth) {
  if (depth > kMaxDepth) return false;
  for (;;) {
    VdfToken key = vdf_next_token(c, VdfEscapes::kKeepBackslash);
    switch (key.kind) {
      case VdfToken::Kind::kEnd: return depth == 0 && !c.cut;
      case VdfToken::Kind::kClose: return depth > 0;
      case VdfToken::Kind::kOpen: return false;
      case VdfToken::Kind::kText: break;
    }
    // Checked for keys here and for values below: one bare word fails the document.
    if (!key.quoted) return false;
    Node child;
    child.key = std::move(key.text);
    VdfToken value = vdf_next_token(c, VdfEscapes::kKeepBackslash);
    if (value.kind == VdfToken::Kind::kOpen) {
      child.is_block = true;
      // A false passes up through each level, so parse drops the partly filled tree.
      if (!read_block(c, child, depth + 1)) return false;
    } else if (value.kind == VdfToken::Kind::kText && value.quoted) {
      child.text = std::move(value.text);
    } else {
      return false;
    }
    into.children.push_back(std::move(child));
  }
}

}  // namespace

// The pointer leads into this node's children and holds only while they stay unchanged.
const Node* Node::find(std::string_view k) const {
  for (const auto& c : children)
    if (ascii_iequals(c.key, k)) return &c;
  return nullptr;
}

// Blocks are passed over, so when a block and a later leaf share a key, this answers the leaf
// where find answers the block.
std::optional<std::string_view> Node::value(std::string_view k) const {
  for (const auto& c : children)
    if (!c.is_block && ascii_iequals(c.key, k)) return std::string_view(c.text);
  return std::nullopt;
}

// Takes the first matching block at each step and doesn't go back: if a repeated key's first block
// lacks the next key, the answer is null even when a later one has it. An empty path answers this
// node.
const Node* Node::path(std::initializer_list<std::string_view> keys) const {
  const Node* at = this;
  for (auto k : keys) {
    const Node* next = nullptr;
    for (const auto& c : at->children)
      if (c.is_block && ascii_iequals(c.key, k)) {
        next = &c;
        break;
      }
    if (!next) return nullptr;
    at = next;
  }
  return at;
}

std::optional<Node> parse(std::string_view text) {
  Node root;
  root.is_block = true;
  VdfCursor c{text};
  // Left in place, the mark would be read as an unquoted word and the document refused.
  if (text.starts_with(kByteOrderMark)) c.pos = kByteOrderMark.size();
  if (!read_block(c, root, 0)) return std::nullopt;
  return root;
}

}  // namespace vdf
}  // namespace tarnwick
