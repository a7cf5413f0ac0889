#pragma once
// tarnwick-steam after its reader thread has started: the Steam start-up
// checks, the idle request loop with status and unsubscribe, test mode, and
// the shape every operation shares (events out, requests in, one clock).
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "clock.hpp"
#include "connection.hpp"
#include "request_queue.hpp"
#include "vestrel_steam/protocol.hpp"

namespace vestrel_steam {

// Where the helper's words go: events to the application, diagnostic lines
// (given without the "tarnwick-steam: " prefix) to developers.
class Output {
 public:
  virtual ~Output() = default;
  virtual void write_event(const Event& event) = 0;
  virtual void diag(std::string_view line) = 0;
};

struct Session {
  Clock& clock;
  Output& out;
  RequestQueue& requests;
};

enum class RunEnd { Continue, Exit };

inline constexpr std::string_view kRefusedMessage = "Tarnwick sent Steam a request it couldn't read.";
inline constexpr std::string_view kBusyRemoving = "busy removing; only cancel or quit";
inline constexpr std::string_view kBusyDownloading = "busy downloading; only cancel or quit";

// Test mode is any argument that is exactly "--dry-run", the program's own
// path included.
bool dry_run_requested(std::span<const std::string> args);

// The reader thread's body: splits what `read_some` gives (bytes read, 0 at
// the end, below 0 on an error) into requests on `queue`, ending with
// EndOfInput.
void read_requests(RequestQueue& queue, const std::function<std::ptrdiff_t(std::span<char>)>& read_some);

void refuse_request(Output& out, std::string_view detail);

// Starts Steam and checks sign-in and ownership; on failure the error event
// to send (the connection is released by then).
std::expected<std::unique_ptr<SteamConnection>, events::Error> init_steam(SteamApi& api, Output& out);

void run_status(SteamConnection& steam, Output& out, std::span<const WorkshopId> ids);
RunEnd run_unsubscribe(SteamConnection& steam, Session& session, std::span<const WorkshopId> ids);

// The whole program; returns the exit status, which is always 0.
int helper_main(bool dry_run, SteamApi& api, Session& session);

}  // namespace vestrel_steam
