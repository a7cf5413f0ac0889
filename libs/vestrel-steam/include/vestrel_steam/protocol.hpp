#pragma once
// The conversation between the application and tarnwick-steam: JSON objects,
// one per line, over the helper's standard input (requests, tag "op") and
// standard output (events, tag "ev"). Both programs are built from this one
// module so that they always agree on the exact text.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace vestrel_steam {

// A Steam Workshop published-file id. 0 never names an item.
using WorkshopId = std::uint64_t;

// Item-state bits exactly as Steam reports them; other bits pass unchanged.
inline constexpr std::uint32_t kStateSubscribed = 1;
inline constexpr std::uint32_t kStateInstalled = 4;
inline constexpr std::uint32_t kStateNeedsUpdate = 8;
inline constexpr std::uint32_t kStateDownloading = 16;
inline constexpr std::uint32_t kStatePending = 32;

// Installed, and Steam wants nothing more done to it. Being subscribed plays
// no part: an installed item that was unsubscribed is still usable.
constexpr bool item_is_ready(std::uint32_t state) {
  return (state & kStateInstalled) != 0 &&
         (state & (kStateNeedsUpdate | kStateDownloading | kStatePending)) == 0;
}

inline constexpr std::size_t kMaxIds = 512;
inline constexpr std::size_t kMaxRequestBytes = 65536;

// ---------------------------------------------------------------- records

enum class Op { Status, Download, Unsubscribe, Cancel, Quit };

struct Request {
  Op op = Op::Quit;
  std::vector<WorkshopId> ids;  // only status, download and unsubscribe carry ids
  // A download's ids that Steam is asked for even when it has them installed
  // and current: files damaged behind Steam's back, which it wouldn't fetch
  // on its own. Each is one of `ids`; the key is left out when empty.
  std::vector<WorkshopId> refetch;

  bool operator==(const Request&) const = default;
};

struct ItemInfo {
  WorkshopId id = 0;
  std::uint32_t state = 0;
  // The three install fields come and go together, as do done and total.
  std::optional<std::string> folder;
  std::optional<std::uint64_t> size_on_disk;
  std::optional<std::uint32_t> timestamp;
  std::optional<std::uint64_t> done;
  std::optional<std::uint64_t> total;
  std::optional<std::string> title;

  bool operator==(const ItemInfo&) const = default;
};

enum class ErrorCode { SteamNotRunning, NotLoggedOn, NotOwned, InitFailed, BadRequest };

namespace events {
struct Ready {
  bool operator==(const Ready&) const = default;
};
struct Error {
  ErrorCode code = ErrorCode::InitFailed;
  std::string message;
  bool operator==(const Error&) const = default;
};
struct Status {
  std::vector<ItemInfo> items;
  bool operator==(const Status&) const = default;
};
struct Progress {
  std::vector<ItemInfo> items;
  bool operator==(const Progress&) const = default;
};
struct ItemFailed {
  WorkshopId id = 0;
  std::string message;
  bool operator==(const ItemFailed&) const = default;
};
struct Done {
  std::vector<ItemInfo> items;
  std::vector<WorkshopId> failed;
  bool operator==(const Done&) const = default;
};
struct Cancelled {
  bool operator==(const Cancelled&) const = default;
};
struct Unsubscribing {
  WorkshopId id = 0;
  bool ok = false;
  std::uint32_t done = 0;
  std::uint32_t total = 0;
  bool operator==(const Unsubscribing&) const = default;
};
struct Unsubscribed {
  std::vector<WorkshopId> ids;
  std::vector<WorkshopId> failed;
  std::vector<WorkshopId> skipped;
  bool operator==(const Unsubscribed&) const = default;
};
struct Rejected {
  std::string message;
  bool operator==(const Rejected&) const = default;
};
struct DryRun {
  std::vector<std::string> would;
  bool operator==(const DryRun&) const = default;
};
}  // namespace events

// Alternatives in wire order; the index is the variant's position.
using Event = std::variant<events::Ready, events::Error, events::Status, events::Progress,
                           events::ItemFailed, events::Done, events::Cancelled,
                           events::Unsubscribing, events::Unsubscribed, events::Rejected,
                           events::DryRun>;

std::string_view op_wire_text(Op op);
std::string_view error_code_wire_text(ErrorCode code);
std::string_view event_wire_text(const Event& event);

// ---------------------------------------------------------------- writing

// Written in place of an event whose text cannot be built (invalid UTF-8 in a
// text field); the application reads it as an error event.
inline constexpr std::string_view kEncodeFailedLine =
    R"({"ev":"error","code":"bad_request","message":"encode"})";

// One event as compact JSON, without the line ending.
std::string encode_event(const Event& event);
// One request as compact JSON, without the line ending.
std::string encode_request(const Request& request);
// The object form of an item, shared by the events and by the application's
// progress payloads for its web interface.
nlohmann::ordered_json item_info_json(const ItemInfo& item);

// Variant name and fields, for log lines only.
std::string describe_event(const Event& event);
std::string describe_request(const Request& request);

// ---------------------------------------------------------------- reading

// One trimmed request line (at most kMaxRequestBytes) to a request, or a
// one-line description of what is wrong with it.
std::expected<Request, std::string> read_request(std::string_view line);

// One output line of the helper to an event, or a description of the fault.
std::expected<Event, std::string> read_event(std::string_view line);

// Splits the helper's input into request lines. Each line is trimmed of
// Unicode white space; the length limit applies to what remains. Memory stays
// bounded by the limit however long a line grows, so a peer that never sends
// a line feed cannot exhaust the helper.
class RequestLineSplitter {
 public:
  enum class Kind {
    Line,     // `text` holds the trimmed line (never empty)
    TooLong,  // more than kMaxRequestBytes after trimming
    Invalid,  // not valid UTF-8: the input counts as ended from here on
  };
  struct Piece {
    Kind kind;
    std::string text;
  };

  explicit RequestLineSplitter(std::size_t limit = kMaxRequestBytes) : limit_(limit) {}

  // Appends the pieces completed by `bytes`. After an Invalid piece the
  // splitter takes nothing more.
  void feed(std::string_view bytes, std::vector<Piece>& out);
  // End of input: a last line without a line feed still counts.
  void finish(std::vector<Piece>& out);
  bool stopped() const { return stopped_; }

 private:
  void end_line(std::vector<Piece>& out);
  void take_char(std::string_view bytes, char32_t cp);

  std::size_t limit_;
  bool stopped_ = false;
  // The line from its first to its last non-white character while it fits
  // the limit. White space after the last one waits in `pending_ws_` until a
  // character follows it; once it could no longer fit, only that is noted.
  bool started_ = false;
  bool too_long_ = false;
  std::string kept_;
  std::string pending_ws_;
  bool pending_overflow_ = false;
  // UTF-8 decoder state.
  char seq_[4] = {};
  int seq_len_ = 0;
  int seq_need_ = 0;
};

// `text` (valid UTF-8) without Unicode white space at either end.
std::string_view trim_white_space(std::string_view text);

// ---------------------------------------------------------------- shared logic

// Refuses an empty list, more than kMaxIds ids (repeats counted) and id 0,
// and a refetch id that isn't one of the ids; otherwise drops later repeats
// of both in place. Cancel and quit pass unchecked.
std::expected<void, std::string> validate_ids(Request& request);

// What test mode says a request would do, one line per step.
std::vector<std::string> dry_run_plan(const Request& request);

struct RemovalLists {
  std::vector<WorkshopId> ok_ids;
  std::vector<WorkshopId> failed_ids;
  std::vector<WorkshopId> skipped_ids;

  bool operator==(const RemovalLists&) const = default;
};

// The outcome of a removal per id. The first result recorded for an id stands.
class RemovalTally {
 public:
  bool contains(WorkshopId id) const;
  void record(WorkshopId id, bool ok);
  // Records only ids that were asked for.
  void record_asked(std::span<const WorkshopId> asked, WorkshopId id, bool ok);
  // Every asked id without a result becomes skipped, or failed.
  RemovalLists finish_skipped(std::span<const WorkshopId> asked) &&;
  RemovalLists finish_failed(std::span<const WorkshopId> asked) &&;

  // True once any id was recorded as removed or failed.
  bool has_results() const { return !lists_.ok_ids.empty() || !lists_.failed_ids.empty(); }

 private:
  RemovalLists lists_;
};

events::Unsubscribed unsubscribed_event(RemovalLists lists);

}  // namespace vestrel_steam
