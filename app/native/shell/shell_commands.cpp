#include "shell/shell_commands.hpp"

#include <thread>

#include "mods/workshop_pages.hpp"
#include "shell/app_log.hpp"
#include "shell/app_state.hpp"
#include "shell/deep_links.hpp"
#include "shell/env.hpp"
#include "shell/marks.hpp"
#include "platform/text.hpp"
#include "platform/fs.hpp"

namespace tarnwick {
namespace {

constexpr std::string_view kWebLinkPrefix = "https://";
constexpr std::string_view kNotAWebLink = "not a web link";
constexpr std::string_view kListMark = "list";
constexpr auto kMeasureExitDelay = std::chrono::milliseconds(50);

bool refused_in_link(long cp) {
  if (cp < 0) return true;
  if (cp <= 0x20 || (cp >= 0x7F && cp <= 0xA0) || cp == '"') return true;  // controls, blanks, quote
  switch (cp) {
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: return true;
    default: return cp >= 0x2000 && cp <= 0x200A;
  }
}

}  // namespace

bool is_web_link(std::string_view url) {
  if (url.size() < kWebLinkPrefix.size() || !url.starts_with(kWebLinkPrefix)) return false;
  for (std::size_t i = 0; i < url.size();)
    if (refused_in_link(platform::next_code_point(url, i))) return false;
  return true;
}

Answer dev_log(const CallContext& ctx, std::string level, std::string msg) {
  return done_answer(append_log_line(log_path_for(ctx.state().cache_dir), level, msg));
}

Answer startup_mark(const CallContext& ctx, std::string name) {
  auto& timer = *ctx.state().startup_timer;
  double ms = timer.mark(name);
  auto path = env_setting("TARNWICK_MEASURE");
  if (!path) return nlohmann::ordered_json(ms);
  (void)platform::write_file_atomic(*path, measure_file_json(timer.marks()), platform::Durability::kRenameOnly);
  if (name == kListMark) {
    App* app = &ctx.app;
    try {
      std::thread([app] {
        std::this_thread::sleep_for(kMeasureExitDelay);
        app->request_exit(0);
      }).detach();
    } catch (const std::system_error&) {
      std::fputs("failed to spawn thread\n", stderr);
      std::exit(101);
    }
  }
  return nlohmann::ordered_json(ms);
}

Answer fixture_count(const CallContext&) {
  auto measure = env_setting_os("TARNWICK_MEASURE");
  auto n = fixture_count_from(measure, measure ? env_setting("TARNWICK_FIXTURE") : std::nullopt);
  return n ? nlohmann::ordered_json(*n) : nlohmann::ordered_json(nullptr);
}

Answer take_join_link_command(const CallContext& ctx) {
  auto link = take_join_link(ctx.app);
  return link ? nlohmann::ordered_json(*link) : nlohmann::ordered_json(nullptr);
}

Answer open_link(const CallContext&, std::string url) {
  if (!is_web_link(url)) return std::unexpected(std::string(kNotAWebLink));
  return done_answer(open_url(url));
}

Answer join_dry_run(const CallContext&) { return nlohmann::ordered_json(dry_run_enabled()); }

Answer game_running(const CallContext& ctx) {
  return nlohmann::ordered_json(ctx.state().live_state->game_running.load());
}

}  // namespace tarnwick
