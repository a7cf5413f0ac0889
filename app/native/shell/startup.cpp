#include "shell/startup.hpp"

#include <cstdio>
#include <string>
#include <string_view>
#include <thread>

#include <fmt/format.h>

#include "backend/backend.hpp"
#include "backend/list_cache.hpp"
#include "shell/app.hpp"
#include "shell/app_log.hpp"
#include "shell/app_state.hpp"
#include "counts/counts.hpp"
#include "shell/assets.hpp"
#include "shell/config.hpp"
#include "shell/deep_links.hpp"
#include "shell/dispatch.hpp"
#include "steam/game_commands.hpp"
#include "shell/marks.hpp"
#include "update/release_install.hpp"
#include "update/update_task.hpp"
#include "workshop/details_fetch.hpp"
#include "platform/app_identity.hpp"
#include "platform/desktop/shell.hpp"
#include "platform/fs.hpp"
#include "platform/desktop/url_scheme.hpp"
#include "platform/signals.hpp"
#include "platform/threads.hpp"
#include "platform/user_folders.hpp"

namespace tarnwick {
namespace {

constexpr std::string_view kAppUserModelId = "Tarnwick.App";
constexpr std::size_t kConfigStack = 0x800000;  // 8 MiB
constexpr std::string_view kCacheFolder = "cache";
constexpr std::string_view kAutomationFlag = "--automation";
constexpr std::string_view kRegisterFailed = "couldn't register tarnwick:// links: ";
constexpr std::string_view kJsonType = "application/json";

void set_window_icon(platform::desktop::Shell& shell) {
  std::vector<std::string> pictures;
  for (const auto& f : window_icons())
    if (auto png = unpack(f)) pictures.push_back(std::move(*png));
  std::vector<std::string_view> views(pictures.begin(), pictures.end());
  shell.set_window_icon(views);
}

std::expected<void, std::string> setup_app(App& app, platform::desktop::Shell& shell, const AppConfig& config,
                                           std::shared_ptr<StartupTimer> timer, const std::vector<std::string>& argv) {
  auto data = platform::user_data_folder();
  if (!data) return std::unexpected(data.error());
  auto app_folder = *data / config.identifier;
  auto cache = app_folder / kCacheFolder;

  auto live = live::LiveState::make();
  // The mods state keeps the Workshop details the Steam Web API gives.
  app.register_state(std::make_unique<AppState>(cache, timer, live, workshop::fetch_published_file_details));
  // A run that was killed while writing left its temporary files behind,
  // or while installing an update a release folder; they go now, off the
  // event loop.
  app.runtime().blocking().submit([app_folder, cache] {
    platform::remove_stale_temporaries(app_folder);
    platform::remove_stale_temporaries(cache);
    update::tidy_after_start();
  });

  // Links start the program by the path that stays the same across updates.
  auto program = platform::program_path();
  auto registered = program ? platform::desktop::register_url_scheme(config.url_schemes.front(), config.identifier,
                                                                     config.product_name,
                                                                     update::launch_path_of(*program))
                            : std::expected<void, std::string>(std::unexpected(program.error()));
  if (!registered) {
    std::fprintf(stderr, "%.*s%s\n", static_cast<int>(kRegisterFailed.size()), kRegisterFailed.data(),
                 registered.error().c_str());
    std::fflush(stderr);
  }
  for (const auto& link : start_links(argv)) handle_deep_link(app, link);

  if (config.windows.empty()) return std::unexpected(std::string("no window is configured"));
  const auto& entry = config.windows.front();
  platform::desktop::WindowSpec spec{entry.label,     entry.title,      entry.width,
                                     entry.height,    entry.min_width,  entry.min_height,
                                     entry.background, "/" + entry.page};
  if (auto made = shell.create_window(spec); !made) return made;
  set_window_icon(shell);
  timer->mark("window");

  // Background work, in this order: the thread "game-watch", the thread
  // "counts" when the backend address is valid, and the update task (with
  // the updater).
  if (auto watching = spawn_game_watch(app, live); !watching) return watching;
  spawn_counts_sender(app.state()->counts_state);
  update::spawn_update_check(app, config);
  return {};
}

// A cached list document as a resource of the page's own origin: its bytes,
// or an empty body when nothing usable is cached, as read_cache answers. As a
// command's answer the same bytes would become a script value here and be
// copied into the page's from that, a large share of a start with a saved list
// of many servers; a resource's bytes cross as they are.
platform::desktop::AssetResponse cached_document(const App& app, CacheKind kind) {
  std::string body;
  if (const AppState* state = app.state()) body = read_cache_file(state->cache_store, kind).value_or(std::string());
  return {std::move(body), std::string(kJsonType), {}};
}

// The event loop has ended. Installing an update ends the process without
// coming here.
void on_exit(App& app) {
  if (!app.state()) return;
  flush_counts_at_exit(*app.state()->counts_state);
}

}  // namespace

int run(int argc, char** argv) {
  auto timer = std::make_shared<StartupTimer>();
  timer->mark("main");
  platform::set_app_user_model_id(kAppUserModelId);
  // A Steam helper that has ended must not end us when we write to it: the
  // write fails and the job reports it.
  platform::ignore_broken_pipe();

  bool automation = false;
  for (int i = 1; i < argc; ++i)
    if (argv[i] == kAutomationFlag) automation = true;

  // Both live as long as the process: tasks and threads may outlive run().
  auto* runtime = new Runtime(std::max(2u, std::thread::hardware_concurrency()));
  auto* app = new App(*runtime);  // holds the two pending records, both empty
  auto* config = new AppConfig();

  platform::desktop::ShellHooks hooks;
  hooks.ready = [app, config, timer](platform::desktop::Shell& shell, std::vector<std::string> args) {
    app->attach_shell(&shell);
    // The automation flag is the shell's, not one of the program's arguments.
    std::erase(args, std::string(kAutomationFlag));
    return setup_app(*app, shell, *config, timer, args);
  };
  hooks.command = [app](platform::desktop::CommandCall call) { return dispatch_command(*app, std::move(call)); };
  hooks.second_instance = [app](std::vector<std::string> args, std::string cwd) {
    on_second_instance(*app, args, cwd);
  };
  hooks.exit = [app] { on_exit(*app); };
  hooks.page_ended = [app](std::uint64_t page, std::string_view what, bool loaded_again) {
    const std::string line = fmt::format("the page's process {}; {}", what,
                                         loaded_again ? "the page is loaded again"
                                                      : "not loaded again: it ended three times within a minute");
    write_app_log(*app, "error", line);
    std::fprintf(stderr, "%s\n", line.c_str());
    // The lost page's Steam job goes on unseen: the page in its place could neither show
    // it nor stop it, and its Play would be refused until the job ended. It is stopped,
    // and the page is loaded again once it has ended (page_settled); a job the lost page's
    // commands still ask for is never started.
    if (AppState* state = app->state(); state && state->steam_jobs.page_lost(page))
      write_app_log(*app, "info", "the lost page's Steam job is stopped");
  };
  hooks.page_settled = [app] {
    AppState* state = app->state();
    return !state || !state->steam_jobs.busy();
  };
  // Read once: the environment does not change while the program runs.
  hooks.asset = [app, config, pictures = picture_base()](
                    std::string_view path) -> std::expected<platform::desktop::AssetResponse, std::string> {
    if (auto kind = cache_kind_of_page_path(path)) return cached_document(*app, *kind);
    auto policy = [&pictures](std::string_view nonce) { return page_security_policy(nonce, pictures); };
    auto asset = lookup_asset(config->assets, path, policy, random_nonce, pictures);
    if (!asset) return std::unexpected(asset.error());
    return platform::desktop::AssetResponse{std::move(asset->body), std::move(asset->content_type),
                                            std::move(asset->security_policy)};
  };

  auto built = platform::run_on_thread_with_stack(kConfigStack, [config] { *config = build_config(); });
  if (!built) {
    std::fputs("unable to create thread with 8MiB stack\n", stderr);
    return 101;
  }

  platform::desktop::ShellOptions options;
  options.app_id = config->identifier;
  options.asset_scheme = config->asset_scheme;
  options.automation = automation;
  if (!config->windows.empty()) options.first_page = "/" + config->windows.front().page;
  options.program_name = config->product_name;
  options.program_version = config->version;
  options.dark = true;           // the page has only its dark look
  options.page_tooltips = true;  // app/web/src/frame/tooltips.ts
  return platform::desktop::run_shell(options, std::move(hooks), argc, argv);
}

}  // namespace tarnwick
