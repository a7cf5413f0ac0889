#include "vestrel_steam/protocol.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>

#include <fmt/format.h>

namespace vestrel_steam {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

constexpr std::array<std::string_view, 5> kOpTexts = {"status", "download", "unsubscribe",
                                                      "cancel", "quit"};
constexpr std::array<std::string_view, 5> kErrorCodeTexts = {
    "steam_not_running", "not_logged_on", "not_owned", "init_failed", "bad_request"};
// In the order of the Event alternatives.
constexpr std::array<std::string_view, 11> kEventTexts = {
    "ready",     "error",        "status",        "progress", "item_failed", "done",
    "cancelled", "unsubscribing", "unsubscribed", "rejected", "dry_run"};
constexpr std::array<std::string_view, 11> kEventNames = {
    "Ready",     "Error",         "Status",       "Progress", "ItemFailed", "Done",
    "Cancelled", "Unsubscribing", "Unsubscribed", "Rejected", "DryRun"};
static_assert(std::variant_size_v<Event> == kEventTexts.size());

template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

ordered_json id_list(std::span<const WorkshopId> ids) {
  ordered_json a = ordered_json::array();
  for (auto id : ids) a.push_back(id);
  return a;
}

ordered_json item_list(std::span<const ItemInfo> items) {
  ordered_json a = ordered_json::array();
  for (const auto& item : items) a.push_back(item_info_json(item));
  return a;
}

ordered_json event_json(const Event& event) {
  ordered_json j;
  j["ev"] = event_wire_text(event);
  std::visit(Overloaded{
                 [](const events::Ready&) {},
                 [&](const events::Error& e) {
                   j["code"] = error_code_wire_text(e.code);
                   j["message"] = e.message;
                 },
                 [&](const events::Status& e) { j["items"] = item_list(e.items); },
                 [&](const events::Progress& e) { j["items"] = item_list(e.items); },
                 [&](const events::ItemFailed& e) {
                   j["id"] = e.id;
                   j["message"] = e.message;
                 },
                 [&](const events::Done& e) {
                   j["items"] = item_list(e.items);
                   j["failed"] = id_list(e.failed);
                 },
                 [](const events::Cancelled&) {},
                 [&](const events::Unsubscribing& e) {
                   j["id"] = e.id;
                   j["ok"] = e.ok;
                   j["done"] = e.done;
                   j["total"] = e.total;
                 },
                 [&](const events::Unsubscribed& e) {
                   j["ids"] = id_list(e.ids);
                   j["failed"] = id_list(e.failed);
                   if (!e.skipped.empty()) j["skipped"] = id_list(e.skipped);
                 },
                 [&](const events::Rejected& e) { j["message"] = e.message; },
                 [&](const events::DryRun& e) {
                   ordered_json a = ordered_json::array();
                   for (const auto& line : e.would) a.push_back(line);
                   j["would"] = std::move(a);
                 },
             },
             event);
  return j;
}

// ---------------------------------------------------------------- reading

struct Parsed {
  json value;
  std::vector<std::string> repeated;  // keys seen twice in one object
};

// Parses one line as exactly one JSON object. The DOM parser keeps the last
// of two equal keys silently, so repeats are noted on the way through: inside
// any object when `watch_all`, else only the top-level keys named in `watched`.
std::expected<Parsed, std::string> parse_object(std::string_view line, bool watch_all,
                                                std::span<const std::string_view> watched) {
  // One entry per open container; objects collect their keys, arrays don't.
  std::vector<std::optional<std::vector<std::string>>> open;
  std::vector<std::string> repeated;
  auto on_event = [&](int, json::parse_event_t ev, json& parsed) {
    switch (ev) {
      case json::parse_event_t::object_start:
        open.emplace_back(std::vector<std::string>{});
        break;
      case json::parse_event_t::array_start:
        open.emplace_back(std::nullopt);
        break;
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end:
        if (!open.empty()) open.pop_back();
        break;
      case json::parse_event_t::key: {
        if (open.empty() || !open.back()) break;
        const auto& key = parsed.get_ref<const std::string&>();
        const bool check = watch_all ||
                           (open.size() == 1 && std::ranges::find(watched, key) != watched.end());
        if (!check) break;
        auto& keys = *open.back();
        if (std::ranges::find(keys, key) != keys.end())
          repeated.push_back(key);
        else
          keys.push_back(key);
        break;
      }
      case json::parse_event_t::value:
        break;
    }
    return true;
  };
  json j;
  try {
    j = json::parse(line.begin(), line.end(), on_event);
  } catch (const json::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
  if (!j.is_object()) return std::unexpected(std::string("not a JSON object"));
  return Parsed{std::move(j), std::move(repeated)};
}

std::string repeated_key_text(std::string_view key) {
  return fmt::format("key \"{}\" occurs twice", key);
}

// Only non-negative integers written without sign, fraction or exponent parse
// as unsigned; 1.0, -0 and values beyond 64 bits land in other kinds.
std::optional<std::uint64_t> as_u64(const json& v) {
  if (!v.is_number_unsigned()) return std::nullopt;
  return v.get<std::uint64_t>();
}

std::optional<std::uint32_t> as_u32(const json& v) {
  auto n = as_u64(v);
  if (!n || *n > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(*n);
}

std::expected<std::vector<WorkshopId>, std::string> as_id_list(const json& v,
                                                               std::string_view key) {
  if (!v.is_array()) return std::unexpected(fmt::format("\"{}\" is not an array", key));
  std::vector<WorkshopId> ids;
  ids.reserve(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    auto id = as_u64(v[i]);
    if (!id) return std::unexpected(fmt::format("\"{}\"[{}] is not an unsigned integer", key, i));
    ids.push_back(*id);
  }
  return ids;
}

// Field access for the event reader: every message names the faulty key.
struct Fields {
  const json& obj;

  std::expected<const json*, std::string> required(std::string_view key) const {
    auto it = obj.find(key);
    if (it == obj.end()) return std::unexpected(fmt::format("missing \"{}\"", key));
    return &*it;
  }
  // Absent and null both mean absent.
  const json* optional(std::string_view key) const {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return nullptr;
    return &*it;
  }
  std::expected<std::uint64_t, std::string> u64(std::string_view key) const {
    auto v = required(key);
    if (!v) return std::unexpected(v.error());
    if (auto n = as_u64(**v)) return *n;
    return std::unexpected(fmt::format("\"{}\" is not an unsigned 64-bit integer", key));
  }
  std::expected<std::uint32_t, std::string> u32(std::string_view key) const {
    auto v = required(key);
    if (!v) return std::unexpected(v.error());
    if (auto n = as_u32(**v)) return *n;
    return std::unexpected(fmt::format("\"{}\" is not an unsigned 32-bit integer", key));
  }
  std::expected<std::string, std::string> text(std::string_view key) const {
    auto v = required(key);
    if (!v) return std::unexpected(v.error());
    if (!(*v)->is_string()) return std::unexpected(fmt::format("\"{}\" is not a string", key));
    return (*v)->get<std::string>();
  }
  std::expected<bool, std::string> flag(std::string_view key) const {
    auto v = required(key);
    if (!v) return std::unexpected(v.error());
    if (!(*v)->is_boolean()) return std::unexpected(fmt::format("\"{}\" is not true or false", key));
    return (*v)->get<bool>();
  }
  std::expected<std::vector<WorkshopId>, std::string> ids(std::string_view key) const {
    auto v = required(key);
    if (!v) return std::unexpected(v.error());
    return as_id_list(**v, key);
  }
};

std::expected<ItemInfo, std::string> read_item(const json& j) {
  if (!j.is_object()) return std::unexpected(std::string("an item is not an object"));
  Fields f{j};
  ItemInfo item;
  auto id = f.u64("id");
  if (!id) return std::unexpected("item: " + id.error());
  item.id = *id;
  auto state = f.u32("state");
  if (!state) return std::unexpected("item: " + state.error());
  item.state = *state;

  auto opt_text = [&](std::string_view key, std::optional<std::string>& into) -> std::string {
    if (const json* v = f.optional(key)) {
      if (!v->is_string()) return fmt::format("item: \"{}\" is not a string", key);
      into = v->get<std::string>();
    }
    return {};
  };
  auto opt_u64 = [&](std::string_view key, std::optional<std::uint64_t>& into) -> std::string {
    if (const json* v = f.optional(key)) {
      into = as_u64(*v);
      if (!into) return fmt::format("item: \"{}\" is not an unsigned 64-bit integer", key);
    }
    return {};
  };
  std::string problem = opt_text("folder", item.folder);
  if (problem.empty()) problem = opt_u64("size_on_disk", item.size_on_disk);
  if (problem.empty()) {
    if (const json* v = f.optional("timestamp")) {
      item.timestamp = as_u32(*v);
      if (!item.timestamp) problem = "item: \"timestamp\" is not an unsigned 32-bit integer";
    }
  }
  if (problem.empty()) problem = opt_u64("done", item.done);
  if (problem.empty()) problem = opt_u64("total", item.total);
  if (problem.empty()) problem = opt_text("title", item.title);
  if (!problem.empty()) return std::unexpected(problem);
  return item;
}

std::expected<std::vector<ItemInfo>, std::string> read_items(const Fields& f) {
  auto v = f.required("items");
  if (!v) return std::unexpected(v.error());
  if (!(*v)->is_array()) return std::unexpected(std::string("\"items\" is not an array"));
  std::vector<ItemInfo> items;
  for (const auto& element : **v) {
    auto item = read_item(element);
    if (!item) return std::unexpected(item.error());
    items.push_back(std::move(*item));
  }
  return items;
}

// Builds one event from its fields, stopping at the first fault.
template <class T>
using Read = std::expected<T, std::string>;

Read<Event> read_event_fields(std::size_t kind, const Fields& f) {
  switch (kind) {
    case 0:
      return events::Ready{};
    case 1: {
      auto code = f.text("code");
      if (!code) return std::unexpected(code.error());
      auto it = std::ranges::find(kErrorCodeTexts, *code);
      if (it == kErrorCodeTexts.end())
        return std::unexpected(fmt::format("unknown error code \"{}\"", *code));
      auto message = f.text("message");
      if (!message) return std::unexpected(message.error());
      return events::Error{static_cast<ErrorCode>(it - kErrorCodeTexts.begin()), *message};
    }
    case 2: {
      auto items = read_items(f);
      if (!items) return std::unexpected(items.error());
      return events::Status{std::move(*items)};
    }
    case 3: {
      auto items = read_items(f);
      if (!items) return std::unexpected(items.error());
      return events::Progress{std::move(*items)};
    }
    case 4: {
      auto id = f.u64("id");
      if (!id) return std::unexpected(id.error());
      auto message = f.text("message");
      if (!message) return std::unexpected(message.error());
      return events::ItemFailed{*id, *message};
    }
    case 5: {
      auto items = read_items(f);
      if (!items) return std::unexpected(items.error());
      auto failed = f.ids("failed");
      if (!failed) return std::unexpected(failed.error());
      return events::Done{std::move(*items), std::move(*failed)};
    }
    case 6:
      return events::Cancelled{};
    case 7: {
      auto id = f.u64("id");
      if (!id) return std::unexpected(id.error());
      auto ok = f.flag("ok");
      if (!ok) return std::unexpected(ok.error());
      auto done = f.u32("done");
      if (!done) return std::unexpected(done.error());
      auto total = f.u32("total");
      if (!total) return std::unexpected(total.error());
      return events::Unsubscribing{*id, *ok, *done, *total};
    }
    case 8: {
      auto ids = f.ids("ids");
      if (!ids) return std::unexpected(ids.error());
      auto failed = f.ids("failed");
      if (!failed) return std::unexpected(failed.error());
      std::vector<WorkshopId> skipped;
      if (f.obj.contains("skipped")) {
        auto s = f.ids("skipped");
        if (!s) return std::unexpected(s.error());
        skipped = std::move(*s);
      }
      return events::Unsubscribed{std::move(*ids), std::move(*failed), std::move(skipped)};
    }
    case 9: {
      auto message = f.text("message");
      if (!message) return std::unexpected(message.error());
      return events::Rejected{*message};
    }
    default: {
      auto v = f.required("would");
      if (!v) return std::unexpected(v.error());
      if (!(*v)->is_array()) return std::unexpected(std::string("\"would\" is not an array"));
      std::vector<std::string> would;
      for (const auto& line : **v) {
        if (!line.is_string()) return std::unexpected(std::string("\"would\" holds a non-string"));
        would.push_back(line.get<std::string>());
      }
      return events::DryRun{std::move(would)};
    }
  }
}

// Unicode White_Space, the set a line is trimmed of.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

}  // namespace

std::string_view op_wire_text(Op op) { return kOpTexts[static_cast<std::size_t>(op)]; }

std::string_view error_code_wire_text(ErrorCode code) {
  return kErrorCodeTexts[static_cast<std::size_t>(code)];
}

std::string_view event_wire_text(const Event& event) { return kEventTexts[event.index()]; }

nlohmann::ordered_json item_info_json(const ItemInfo& item) {
  ordered_json j;
  j["id"] = item.id;
  j["state"] = item.state;
  if (item.folder) j["folder"] = *item.folder;
  if (item.size_on_disk) j["size_on_disk"] = *item.size_on_disk;
  if (item.timestamp) j["timestamp"] = *item.timestamp;
  if (item.done) j["done"] = *item.done;
  if (item.total) j["total"] = *item.total;
  if (item.title) j["title"] = *item.title;
  return j;
}

std::string encode_event(const Event& event) {
  try {
    return event_json(event).dump();
  } catch (const nlohmann::json::exception&) {
    return std::string(kEncodeFailedLine);
  }
}

std::string encode_request(const Request& request) {
  ordered_json j;
  j["op"] = op_wire_text(request.op);
  if (request.op == Op::Status || request.op == Op::Download || request.op == Op::Unsubscribe)
    j["ids"] = id_list(request.ids);
  // Without it the request reads as it always did, to a helper of any age.
  if (request.op == Op::Download && !request.refetch.empty()) j["refetch"] = id_list(request.refetch);
  return j.dump();
}

std::string describe_event(const Event& event) {
  // Lenient about bad UTF-8 so that a log line can always be written.
  return fmt::format("{} {}", kEventNames[event.index()],
                     event_json(event).dump(-1, ' ', false, json::error_handler_t::replace));
}

std::string describe_request(const Request& request) {
  std::string name(op_wire_text(request.op));
  name[0] = static_cast<char>(name[0] - 'a' + 'A');
  return fmt::format("{} {}", name, encode_request(request));
}

std::expected<Request, std::string> read_request(std::string_view line) {
  static constexpr std::array<std::string_view, 3> kWatched = {"op", "ids", "refetch"};
  auto parsed = parse_object(line, false, kWatched);
  if (!parsed) return std::unexpected(parsed.error());
  const json& j = parsed->value;
  auto repeated = [&](std::string_view key) { return std::ranges::find(parsed->repeated, key) != parsed->repeated.end(); };
  if (repeated("op")) return std::unexpected(repeated_key_text("op"));

  auto op = j.find("op");
  if (op == j.end()) return std::unexpected(std::string("missing \"op\""));
  if (!op->is_string()) return std::unexpected(std::string("\"op\" is not a string"));
  const auto& op_text = op->get_ref<const std::string&>();
  auto known = std::ranges::find(kOpTexts, op_text);
  if (known == kOpTexts.end()) return std::unexpected(fmt::format("unknown op \"{}\"", op_text));

  Request request{static_cast<Op>(known - kOpTexts.begin()), {}};
  // Cancel and quit ignore every other key, "ids" and its repeats included.
  if (request.op == Op::Cancel || request.op == Op::Quit) return request;

  if (repeated("ids")) return std::unexpected(repeated_key_text("ids"));
  auto ids = j.find("ids");
  if (ids == j.end()) return std::unexpected(std::string("missing \"ids\""));
  auto list = as_id_list(*ids, "ids");
  if (!list) return std::unexpected(list.error());
  request.ids = std::move(*list);
  // Only a download fetches anything; the others leave the key unread, as
  // they do any key they don't know.
  if (request.op != Op::Download) return request;
  if (repeated("refetch")) return std::unexpected(repeated_key_text("refetch"));
  if (auto refetch = j.find("refetch"); refetch != j.end()) {
    auto again = as_id_list(*refetch, "refetch");
    if (!again) return std::unexpected(again.error());
    request.refetch = std::move(*again);
  }
  return request;
}

std::expected<Event, std::string> read_event(std::string_view line) {
  auto parsed = parse_object(line, true, {});
  if (!parsed) return std::unexpected(parsed.error());
  if (!parsed->repeated.empty()) return std::unexpected(repeated_key_text(parsed->repeated.front()));
  const json& j = parsed->value;
  auto tag = j.find("ev");
  if (tag == j.end()) return std::unexpected(std::string("missing \"ev\""));
  if (!tag->is_string()) return std::unexpected(std::string("\"ev\" is not a string"));
  const auto& tag_text = tag->get_ref<const std::string&>();
  auto known = std::ranges::find(kEventTexts, tag_text);
  if (known == kEventTexts.end())
    return std::unexpected(fmt::format("unknown event \"{}\"", tag_text));
  return read_event_fields(static_cast<std::size_t>(known - kEventTexts.begin()), Fields{j});
}

// ---------------------------------------------------------------- line splitting

void RequestLineSplitter::feed(std::string_view bytes, std::vector<Piece>& out) {
  for (char ch : bytes) {
    if (stopped_) return;
    const auto b = static_cast<unsigned char>(ch);
    bool valid = true;
    if (seq_need_ == 0) {
      if (b == '\n') {
        end_line(out);
      } else if (b < 0x80) {
        take_char(std::string_view(&ch, 1), b);
      } else if (b >= 0xC2 && b <= 0xF4) {
        seq_[0] = ch;
        seq_len_ = 1;
        seq_need_ = b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
      } else {
        valid = false;
      }
    } else if ((b & 0xC0) != 0x80) {
      valid = false;
    } else {
      seq_[seq_len_++] = ch;
      if (seq_len_ == seq_need_ + 1) {
        static constexpr char32_t kLeadMask[] = {0, 0x1F, 0x0F, 0x07};
        static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        char32_t cp = static_cast<unsigned char>(seq_[0]) & kLeadMask[seq_need_];
        for (int i = 1; i < seq_len_; ++i) cp = (cp << 6) | (static_cast<unsigned char>(seq_[i]) & 0x3F);
        if (cp < kMin[seq_need_] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
          valid = false;
        } else {
          take_char(std::string_view(seq_, static_cast<std::size_t>(seq_len_)), cp);
          seq_need_ = 0;
          seq_len_ = 0;
        }
      }
    }
    if (!valid) {
      stopped_ = true;
      out.push_back({Kind::Invalid, {}});
    }
  }
}

void RequestLineSplitter::finish(std::vector<Piece>& out) {
  if (stopped_) return;
  stopped_ = true;
  if (seq_need_ != 0) {
    out.push_back({Kind::Invalid, {}});
    return;
  }
  end_line(out);
}

void RequestLineSplitter::take_char(std::string_view bytes, char32_t cp) {
  if (is_white_space(cp)) {
    if (!started_ || too_long_ || pending_overflow_) return;
    if (kept_.size() + pending_ws_.size() + bytes.size() > limit_) {
      pending_overflow_ = true;
      pending_ws_.clear();
      return;
    }
    pending_ws_ += bytes;
    return;
  }
  started_ = true;
  if (too_long_) return;
  if (pending_overflow_ || kept_.size() + pending_ws_.size() + bytes.size() > limit_) {
    too_long_ = true;
    kept_.clear();
    kept_.shrink_to_fit();
    pending_ws_.clear();
    return;
  }
  kept_ += pending_ws_;
  pending_ws_.clear();
  kept_ += bytes;
}

void RequestLineSplitter::end_line(std::vector<Piece>& out) {
  if (too_long_) {
    out.push_back({Kind::TooLong, {}});
  } else if (started_) {
    out.push_back({Kind::Line, std::move(kept_)});
  }
  started_ = false;
  too_long_ = false;
  pending_overflow_ = false;
  kept_.clear();
  pending_ws_.clear();
}

std::string_view trim_white_space(std::string_view text) {
  // Decodes only what white space can be: ASCII, or the two- and three-byte
  // forms starting C2, E1, E2 or E3.
  auto decode = [](std::string_view s, std::size_t at, std::size_t& len) -> char32_t {
    const auto b0 = static_cast<unsigned char>(s[at]);
    if (b0 < 0x80) { len = 1; return b0; }
    const std::size_t need = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : 2;
    if (at + need > s.size()) { len = 1; return 0xFFFD; }
    static constexpr unsigned char kMask[] = {0, 0, 0x1F, 0x0F, 0x07};
    char32_t cp = b0 & kMask[need];
    for (std::size_t i = 1; i < need; ++i) cp = (cp << 6) | (static_cast<unsigned char>(s[at + i]) & 0x3F);
    len = need;
    return cp;
  };
  std::size_t first = 0;
  while (first < text.size()) {
    std::size_t len = 0;
    if (!is_white_space(decode(text, first, len))) break;
    first += len;
  }
  std::size_t last = first;  // end of the last non-white character
  for (std::size_t at = first; at < text.size();) {
    std::size_t len = 0;
    if (!is_white_space(decode(text, at, len))) last = at + len;
    at += len;
  }
  return text.substr(first, last - first);
}

// ---------------------------------------------------------------- shared logic

std::expected<void, std::string> validate_ids(Request& request) {
  if (request.op == Op::Cancel || request.op == Op::Quit) return {};
  auto& ids = request.ids;
  if (ids.empty()) return std::unexpected(std::string("no Workshop ids"));
  if (ids.size() > kMaxIds)
    return std::unexpected(fmt::format("too many Workshop ids ({} > {})", ids.size(), kMaxIds));
  if (std::ranges::find(ids, WorkshopId{0}) != ids.end())
    return std::unexpected(std::string("Workshop id 0 is a local mod, not a Workshop item"));
  std::unordered_set<WorkshopId> seen;
  std::erase_if(ids, [&](WorkshopId id) { return !seen.insert(id).second; });
  auto& again = request.refetch;
  if (auto stray = std::ranges::find_if(again, [&](WorkshopId id) { return !seen.contains(id); });
      stray != again.end())
    return std::unexpected(fmt::format("refetch id {} is not one of the ids", *stray));
  std::unordered_set<WorkshopId> asked;
  std::erase_if(again, [&](WorkshopId id) { return !asked.insert(id).second; });
  return {};
}

std::vector<std::string> dry_run_plan(const Request& request) {
  std::vector<std::string> lines;
  switch (request.op) {
    case Op::Status:
      for (auto id : request.ids) lines.push_back(fmt::format("read state + install info of {}", id));
      break;
    case Op::Download:
      for (auto id : request.ids) {
        lines.push_back(fmt::format("subscribe {} (only if not subscribed yet)", id));
        if (std::ranges::find(request.refetch, id) != request.refetch.end())
          lines.push_back(fmt::format("download {} with high priority (even if installed and current)", id));
        else
          lines.push_back(
              fmt::format("download {} with high priority (only if missing or out of date)", id));
      }
      lines.emplace_back("poll progress until all are ready");
      break;
    case Op::Unsubscribe:
      for (auto id : request.ids) lines.push_back(fmt::format("unsubscribe {}", id));
      break;
    case Op::Cancel:
      lines.emplace_back("stop waiting for the download");
      break;
    case Op::Quit:
      break;
  }
  return lines;
}

bool RemovalTally::contains(WorkshopId id) const {
  auto has = [id](const std::vector<WorkshopId>& v) { return std::ranges::find(v, id) != v.end(); };
  return has(lists_.ok_ids) || has(lists_.failed_ids) || has(lists_.skipped_ids);
}

void RemovalTally::record(WorkshopId id, bool ok) {
  if (contains(id)) return;
  (ok ? lists_.ok_ids : lists_.failed_ids).push_back(id);
}

void RemovalTally::record_asked(std::span<const WorkshopId> asked, WorkshopId id, bool ok) {
  if (std::ranges::find(asked, id) == asked.end()) return;
  record(id, ok);
}

RemovalLists RemovalTally::finish_skipped(std::span<const WorkshopId> asked) && {
  for (auto id : asked)
    if (!contains(id)) lists_.skipped_ids.push_back(id);
  return std::move(lists_);
}

RemovalLists RemovalTally::finish_failed(std::span<const WorkshopId> asked) && {
  for (auto id : asked)
    if (!contains(id)) lists_.failed_ids.push_back(id);
  return std::move(lists_);
}

events::Unsubscribed unsubscribed_event(RemovalLists lists) {
  return {std::move(lists.ok_ids), std::move(lists.failed_ids), std::move(lists.skipped_ids)};
}

}  // namespace vestrel_steam
