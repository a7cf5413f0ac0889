// tarnwick-steam: the Steam helper program. The application starts one per
// Steam job and talks to it in JSON lines over standard input and output.
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "helper.hpp"
#include "platform/folder_lock.hpp"
#include "platform/signals.hpp"
#include "platform/stdio.hpp"
#include "steam_layer.hpp"

namespace {

using namespace vestrel_steam;

class StdioOutput final : public Output {
 public:
  void write_event(const Event& event) override {
    // One write per event, so a reader never sees half a line. A reader that
    // has gone away is the application's to notice, not ours.
    std::string line = encode_event(event);
    line += '\n';
    (void)platform::write_stdout(line);
  }
  void diag(std::string_view text) override {
    (void)platform::write_stderr(fmt::format("tarnwick-steam: {}\n", text));
  }
};

}  // namespace

int main(int argc, char** argv) {
  // Our folder holds the Steam library we load and may outlive the program
  // that started us (it may end for an update while a job runs): while we
  // run, no sweep of old program folders takes it.
  auto held = platform::hold_program_folder();
  platform::ignore_broken_pipe();
  const std::vector<std::string> args(argv, argv + argc);
  const bool dry_run = dry_run_requested(args);
  StdioOutput out;
  if (!held) out.diag(fmt::format("can't hold the program's folder: {}", held.error()));

  // Test mode touches no Steam at all, simulated or not.
  SteamLayer steam = dry_run ? SteamLayer{std::make_unique<ScaledClock>(),
                                          std::make_unique<AbsentSteam>(2, "test mode")}
                             : open_steam_layer([&](std::string_view line) { out.diag(line); });

  // The reader may still be blocked in a read when the program ends, so it
  // shares ownership of the queue and is never joined.
  auto requests = std::make_shared<RequestQueue>(*steam.clock);
  try {
    std::thread([requests] {
      read_requests(*requests, [](std::span<char> buffer) { return platform::read_stdin(buffer); });
    }).detach();
  } catch (const std::system_error& e) {
    out.diag(fmt::format("internal error: can't start the input reader: {}", e.what()));
    return 70;
  }

  Session session{*steam.clock, out, *requests};
  return helper_main(dry_run, *steam.api, session);
}
