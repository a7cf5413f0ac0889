#include "steam/vdf.hpp"

#include "steam/plain_text.hpp"

namespace tarnwick::vdf {
namespace {

constexpr int kMaxDepth = 32;

class Reader {
 public:
  explicit Reader(std::string_view text) : s_(text) {
    if (s_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
  }

  // Reads pairs until a closing brace (depth > 0) or the end (depth 0).
  bool block(Node& into, int depth) {
    if (depth > kMaxDepth) return false;
    for (;;) {
      skip_space();
      if (pos_ >= s_.size()) return depth == 0;
      char c = s_[pos_];
      if (c == '}') {
        if (depth == 0) return false;
        ++pos_;
        return true;
      }
      Node child;
      if (!quoted(child.key)) return false;
      skip_space();
      if (pos_ >= s_.size()) return false;
      if (s_[pos_] == '{') {
        ++pos_;
        child.is_block = true;
        if (!block(child, depth + 1)) return false;
      } else if (!quoted(child.text)) {
        return false;
      }
      into.children.push_back(std::move(child));
    }
  }

 private:
  void skip_space() {
    while (pos_ < s_.size()) {
      char c = s_[pos_];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        ++pos_;
      } else if (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '/') {
        auto nl = s_.find('\n', pos_);
        pos_ = nl == std::string_view::npos ? s_.size() : nl + 1;
      } else {
        return;
      }
    }
  }

  bool quoted(std::string& out) {
    if (pos_ >= s_.size() || s_[pos_] != '"') return false;
    ++pos_;
    while (pos_ < s_.size()) {
      char c = s_[pos_++];
      if (c == '"') return true;
      if (c == '\\' && pos_ < s_.size()) {
        char e = s_[pos_];
        switch (e) {
          case '\\': out.push_back('\\'); ++pos_; continue;
          case '"': out.push_back('"'); ++pos_; continue;
          case 'n': out.push_back('\n'); ++pos_; continue;
          case 't': out.push_back('\t'); ++pos_; continue;
          default: break;
        }
      }
      out.push_back(c);
    }
    return false;
  }

  std::string_view s_;
  std::size_t pos_ = 0;
};

}  // namespace

const Node* Node::find(std::string_view k) const {
  for (const auto& c : children)
    if (ascii_iequals(c.key, k)) return &c;
  return nullptr;
}

std::optional<std::string_view> Node::value(std::string_view k) const {
  for (const auto& c : children)
    if (!c.is_block && ascii_iequals(c.key, k)) return std::string_view(c.text);
  return std::nullopt;
}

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
  Reader r(text);
  if (!r.block(root, 0)) return std::nullopt;
  return root;
}

}  // namespace tarnwick::vdf
