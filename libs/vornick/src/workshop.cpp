/*
 * Writes the form body that asks for details of published workshop files and turns the JSON answer
 * into WorkshopItem values. Reading takes two passes: TreeBuilder collects parser events into a
 * tree of Node, then read_envelope, read_body and read_item walk down that tree. The object
 * readers go through for_each_member, which enforces unique member names. Failures travel upward
 * as plain text until parse_published_file_details wraps them in a QueryError.
 */
#include "vornick/workshop.hpp"

#include <limits>
#include <optional>
#include <unordered_set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "vornick/wire.hpp"


namespace vornick {
namespace {

// nlohmann's DOM keeps the last of two equal keys silently; this reply must
// refuse a member named twice, so the reader builds its own small tree that
// keeps every member in order.
struct Node;
struct Member;

// `type` says which of the other fields holds the value; the rest stay at their defaults. A Float
// keeps no number at all.
struct Node {
  enum class Type { Null, Bool, Integer, Unsigned, Float, String, Array, Object };
  Type type = Type::Null;
  bool boolean = false;
  std::int64_t integer = 0;
  std::uint64_t unsigned_integer = 0;
  std::string string;
  std::vector<Node> items;
  std::vector<Member> members;
};

// Defined after Node because it holds one by value, while Node needs only a vector of the still
// incomplete Member.
struct Member {
  std::string name;
  Node value;
};

// Nesting deeper than any real reply is refused before it can exhaust the stack.
constexpr std::size_t kMaxDepth = 128;

// Receives the parser's events in document order and grows the tree under `root`. A callback that
// returns false stops the parse, and `error` then tells why. put stores a finished value, while
// open stores a container and makes it the parent of what follows until its end event.
class TreeBuilder : public nlohmann::json_sax<nlohmann::json> {
 public:
  Node root;
  std::string error;

  bool null() override { return put(Node{}); }
  bool boolean(bool value) override {
    Node n;
    n.type = Node::Type::Bool;
    n.boolean = value;
    return put(std::move(n));
  }
  bool number_integer(number_integer_t value) override {
    Node n;
    n.type = Node::Type::Integer;
    n.integer = value;
    return put(std::move(n));
  }
  bool number_unsigned(number_unsigned_t value) override {
    Node n;
    n.type = Node::Type::Unsigned;
    n.unsigned_integer = value;
    return put(std::move(n));
  }
  // The number is dropped because the field readers below refuse floats; only the type is needed,
  // for their messages.
  bool number_float(number_float_t, const string_t&) override {
    Node n;
    n.type = Node::Type::Float;
    return put(std::move(n));
  }
  bool string(string_t& value) override {
    Node n;
    n.type = Node::Type::String;
    n.string = std::move(value);
    return put(std::move(n));
  }
  bool binary(binary_t&) override { return fail("unexpected binary value"); }
  bool start_object(std::size_t) override {
    Node n;
    n.type = Node::Type::Object;
    return open(std::move(n));
  }
  bool key(string_t& name) override {
    // The value isn't known yet, so a null placeholder goes in and slot() hands it out for the
    // next event. Repeated names are kept here and refused later.
    stack_.back()->members.push_back(Member{std::move(name), Node{}});
    return true;
  }
  bool end_object() override {
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override {
    Node n;
    n.type = Node::Type::Array;
    return open(std::move(n));
  }
  bool end_array() override {
    stack_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    return fail(ex.what());
  }

 private:
  // The open containers, outermost first, as pointers into the tree. They stay valid because a
  // parent's vector grows only after its open child has been closed and popped, so no open node is
  // moved by a reallocation.
  std::vector<Node*> stack_;
  bool started_ = false;

  bool fail(std::string text) {
    if (error.empty()) error = std::move(text);
    return false;
  }
  // Finds where the next value belongs: the root when nothing is open, a new element at the end of
  // an open array, or the value of the member that key() just added.
  Node* slot() {
    if (stack_.empty()) {
      started_ = true;
      return &root;
    }
    Node* parent = stack_.back();
    if (parent->type == Node::Type::Array) return &parent->items.emplace_back();
    return &parent->members.back().value;
  }
  bool put(Node n) {
    *slot() = std::move(n);
    return true;
  }
  bool open(Node n) {
    // 128 containers may be open at once and the 129th is refused. Destroying a Node recurses
    // through its children, so the depth has to be bounded while the tree is built.
    if (stack_.size() >= kMaxDepth) return fail("recursion limit exceeded");
    Node* target = slot();
    *target = std::move(n);
    // The stack must hold the node's address inside the tree, not that of the moved-from argument.
    stack_.push_back(target);
    return true;
  }
};

using Fail = std::unexpected<std::string>;
template <typename T>
using Read = std::expected<T, std::string>;

// Gives the wording for error messages. Negative integers get their own name so that a refusal of
// -1 as unsigned explains itself.
const char* type_name(const Node& n) {
  switch (n.type) {
    case Node::Type::Null: return "null";
    case Node::Type::Bool: return "boolean";
    case Node::Type::Integer: return n.integer < 0 ? "negative integer" : "integer";
    case Node::Type::Unsigned: return "integer";
    case Node::Type::Float: return "floating point number";
    case Node::Type::String: return "string";
    case Node::Type::Array: return "array";
    case Node::Type::Object: return "object";
  }
  return "value";
}

// Accepts a non-negative integer up to and including `max`. Null, strings and floats are refused,
// even a float with a whole value such as 5.0.
Read<std::uint64_t> read_integer(const Node& n, std::string_view member, std::uint64_t max) {
  std::optional<std::uint64_t> value;
  if (n.type == Node::Type::Unsigned) value = n.unsigned_integer;
  if (n.type == Node::Type::Integer && n.integer >= 0) value = static_cast<std::uint64_t>(n.integer);
  if (!value) return Fail(fmt::format("invalid type: {}, expected an unsigned integer for `{}`", type_name(n), member));
  if (*value > max) return Fail(fmt::format("invalid value: integer `{}` out of range for `{}`", *value, member));
  return *value;
}

// A member that may be a number or a string holding one.
Read<std::uint64_t> read_number_or_string(const Node& n, std::string_view member) {
  if (n.type != Node::Type::String) return read_integer(n, member, std::numeric_limits<std::uint64_t>::max());
  std::string_view text = trim_white_space(n.string);
  // One leading plus sign is allowed. A lone "+" leaves no digits and fails, and so does "++5", at
  // its second sign.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::uint64_t value = 0;
  bool ok = !text.empty();
  for (char c : text) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // The overflow test runs before the multiplication and depends on the digit. With
    // 1844674407370955161 read so far, a final 5 still fits and gives the 64-bit maximum, but a
    // final 6 is refused. The character range is tested first because `digit` is meaningless for a
    // non-digit.
    if (c < '0' || c > '9' || value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
      ok = false;
      break;
    }
    value = value * 10 + digit;
  }
  if (!ok) return Fail(fmt::format("invalid number string `{}` for `{}`", n.string, member));
  return value;
}

// Null is not taken as an empty string; it fails like any other type.
Read<std::string> read_string(const Node& n, std::string_view member) {
  if (n.type != Node::Type::String) return Fail(fmt::format("invalid type: {}, expected a string for `{}`", type_name(n), member));
  return n.string;
}

// Takes true and false as well as integers, where any value but 0 means banned. The error from
// read_integer is replaced because it would mention only the integer form.
Read<bool> read_banned(const Node& n) {
  if (n.type == Node::Type::Bool) return n.boolean;
  auto value = read_integer(n, "banned", std::numeric_limits<std::uint64_t>::max());
  if (!value) return Fail(fmt::format("invalid type: {}, expected a boolean or integer for `banned`", type_name(n)));
  return *value != 0;
}

// Text that is empty after trimming adds nothing; repeated tags are kept.
void add_tag(std::vector<std::string>& tags, std::string_view text) {
  const auto trimmed = trim_white_space(text);
  if (!trimmed.empty()) tags.emplace_back(trimmed);
}

Read<std::vector<std::string>> read_tags(const Node& n) {
  std::vector<std::string> tags;
  // Null means no tags, but any other non-array fails the item.
  if (n.type == Node::Type::Null) return tags;
  if (n.type != Node::Type::Array) return Fail(fmt::format("invalid type: {}, expected an array for `tags`", type_name(n)));
  for (const auto& element : n.items) {
    if (element.type == Node::Type::Object) {
      const Node* tag = nullptr;
      bool usable = true;
      // The members are scanned by hand because for_each_member would fail the whole reply over a
      // repeated name. Here a second `tag` only makes the object unusable: {"tag":"a","tag":"b"}
      // adds neither.
      for (const auto& m : element.members) {
        if (m.name != "tag") continue;
        usable = usable && tag == nullptr && m.value.type == Node::Type::String;
        tag = &m.value;
      }
      // An object without one string `tag` is not a tag; like any other
      // foreign element it is skipped rather than failing the reply.
      if (tag && usable) add_tag(tags, tag->string);
    } else if (element.type == Node::Type::String) {
      add_tag(tags, element.string);
    }
  }
  return tags;
}

// Walks an object's members, refusing one named twice; `visit` reads the
// members it knows and ignores the rest.
template <typename Visit>
std::expected<void, std::string> for_each_member(const Node& object, std::string_view what, Visit visit) {
  if (object.type != Node::Type::Object) {
    return Fail(fmt::format("invalid type: {}, expected {}", type_name(object), what));
  }
  // The set holds views of the member names, which stay put because the object isn't changed
  // during the walk.
  std::unordered_set<std::string_view> seen;
  for (const auto& member : object.members) {
    // The check comes before `visit`, so a repeated name is refused even when the visitor would
    // have ignored it.
    if (!seen.insert(member.name).second) return Fail(fmt::format("duplicate field `{}`", member.name));
    if (auto r = visit(member.name, member.value); !r) return r;
  }
  return {};
}

// Joins a reader's result to a field: a value is moved in, while an error is passed on and leaves
// the field as it was.
template <typename T>
std::expected<void, std::string> assign(T& field, Read<T> value) {
  if (!value) return Fail(std::move(value.error()));
  field = std::move(*value);
  return {};
}

constexpr std::uint64_t kU32 = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t kU64 = std::numeric_limits<std::uint64_t>::max();

Read<std::uint32_t> read_u32(const Node& n, std::string_view member) {
  auto v = read_integer(n, member, kU32);
  if (!v) return Fail(std::move(v.error()));
  // The cast can't lose bits, since read_integer has already capped the value at kU32.
  return static_cast<std::uint32_t>(*v);
}

// Members may come in any order, and absent ones keep the defaults of WorkshopItem. A known member
// that is present must have a usable type, so a null title fails the item. Only `publishedfileid`
// is required.
Read<WorkshopItem> read_item(const Node& n) {
  WorkshopItem item;
  // A separate flag is needed because 0 is accepted as an id and so can't stand for a missing one.
  bool has_id = false;
  auto r = for_each_member(n, "an item object", [&](const std::string& name, const Node& v) -> std::expected<void, std::string> {
    if (name == "publishedfileid") {
      has_id = true;
      return assign(item.publishedfileid, read_number_or_string(v, name));
    }
    if (name == "result") return assign(item.result, read_u32(v, name));
    if (name == "title") return assign(item.title, read_string(v, name));
    if (name == "file_size") return assign(item.file_size, read_number_or_string(v, name));
    if (name == "time_updated") return assign(item.time_updated, read_integer(v, name, kU64));
    if (name == "hcontent_file") return assign(item.hcontent_file, read_number_or_string(v, name));
    if (name == "visibility") return assign(item.visibility, read_u32(v, name));
    if (name == "banned") return assign(item.banned, read_banned(v));
    if (name == "consumer_app_id") return assign(item.consumer_app_id, read_u32(v, name));
    if (name == "subscriptions") return assign(item.subscriptions, read_number_or_string(v, name));
    if (name == "preview_url") return assign(item.preview_url, read_string(v, name));
    if (name == "description") return assign(item.description, read_string(v, name));
    if (name == "tags") return assign(item.tags, read_tags(v));
    if (name == "time_created") return assign(item.time_created, read_integer(v, name, kU64));
    return {};
  });
  if (!r) return Fail(std::move(r.error()));
  if (!has_id) return Fail("missing field `publishedfileid`");
  return item;
}

// The contents of the `response` object. A missing `result` stays 0, which the final check doesn't
// count as success.
struct Body {
  std::uint32_t result = 0;
  std::vector<WorkshopItem> items;
};

Read<Body> read_body(const Node& n) {
  Body body;
  auto r = for_each_member(n, "the response object", [&](const std::string& name, const Node& v) -> std::expected<void, std::string> {
    if (name == "result") return assign(body.result, read_u32(v, name));
    if (name == "publishedfiledetails") {
      if (v.type != Node::Type::Array) {
        return Fail(fmt::format("invalid type: {}, expected an array for `publishedfiledetails`", type_name(v)));
      }
      for (const auto& element : v.items) {
        auto item = read_item(element);
        // One unreadable item fails the whole reply, rather than leaving a list that is silently
        // short.
        if (!item) return Fail(std::move(item.error()));
        body.items.push_back(std::move(*item));
      }
    }
    return {};
  });
  if (!r) return Fail(std::move(r.error()));
  return body;
}

Read<Body> read_envelope(const Node& n) {
  // Stays empty until `response` has been read, which tells a missing member from one that is an
  // empty object.
  std::optional<Body> body;
  auto r = for_each_member(n, "an object", [&](const std::string& name, const Node& v) -> std::expected<void, std::string> {
    if (name != "response") return {};
    auto read = read_body(v);
    if (!read) return Fail(std::move(read.error()));
    body = std::move(*read);
    return {};
  });
  if (!r) return Fail(std::move(r.error()));
  if (!body) return Fail("missing field `response`");
  return std::move(*body);
}

}  // namespace

// Square brackets are percent-encoded in the keys. For ids 5 and 9 the body is
// itemcount=2&publishedfileids%5B0%5D=5&publishedfileids%5B1%5D=9; an empty span gives
// itemcount=0.
std::string published_file_details_form(std::span<const std::uint64_t> ids) {
  std::string body = fmt::format("itemcount={}", ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    body += fmt::format("&publishedfileids%5B{}%5D={}", i, ids[i]);
  }
  return body;
}

// Returns the items in reply order. Bad JSON and members of the wrong shape give a malformed
// error, while a readable reply that reports failure gives an http error. The `result` inside each
// item is not checked here, so callers have to look at it.
std::expected<std::vector<WorkshopItem>, QueryError> parse_published_file_details(std::string_view body) {
  auto malformed = [](std::string_view why) {
    return std::unexpected(QueryError::malformed(fmt::format("workshop details JSON: {}", why)));
  };
  TreeBuilder builder;
  // The last argument makes the parse strict: anything but white space after the JSON value is an
  // error.
  const bool parsed = nlohmann::json::sax_parse(body.begin(), body.end(), &builder, nlohmann::json::input_format_t::json, true);
  if (!parsed) return malformed(builder.error.empty() ? "invalid JSON" : builder.error);
  auto envelope = read_envelope(builder.root);
  if (!envelope) return malformed(envelope.error());
  // Result 1 is success even with no items, and items are returned whatever the result says. An
  // empty `response` object therefore ends in the error below, with result 0.
  if (envelope->result == 1 || !envelope->items.empty()) return std::move(envelope->items);
  return std::unexpected(QueryError::http(fmt::format("workshop details failed (result {})", envelope->result)));
}

}  // namespace vornick
