#include "shell/deep_links.hpp"

#include "shell/app.hpp"
#include "shell/app_state.hpp"
#include "shell/events.hpp"
#include "owner/sign_in.hpp"

namespace tarnwick {
namespace {

constexpr std::string_view kSignedInPrefix = "tarnwick://signed-in/";
constexpr std::string_view kAnyLinkPrefix = "tarnwick://";

}  // namespace

void handle_deep_link(App& app, std::string_view link) {
  if (link.starts_with(kSignedInPrefix)) {
    if (owner::accept_sign_in_link(app.owner_pending(), link)) events::emit_owner_signed_in(app);
    return;
  }
  auto address = parse_join_link(link);
  if (!address) return;
  if (auto* state = app.state()) {
    std::lock_guard lock(state->pending_join_link_mutex);
    state->pending_join_link = *address;
  }
  events::emit_join_link(app, *address);
}

void on_second_instance(App& app, const std::vector<std::string>& argv, std::string_view) {
  app.raise_main_window();
  for (const auto& arg : argv)
    if (std::string_view(arg).starts_with(kAnyLinkPrefix)) handle_deep_link(app, arg);
}

std::optional<std::string> take_join_link(App& app) {
  auto* state = app.state();
  if (!state) return std::nullopt;
  std::lock_guard lock(state->pending_join_link_mutex);
  return std::exchange(state->pending_join_link, std::nullopt);
}

}  // namespace tarnwick
