#pragma once
// Links of a URL scheme ("tarnwick://…") start this program for the current
// user: a desktop entry that runs the program with the link, made the user's
// default handler of the scheme.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform::desktop {

// The Exec value of the desktop entry: the program path quoted by the
// Desktop Entry rules, then " %u" (the link as one argument).
std::string desktop_exec_value(std::string_view program_path);

// Writes "<app_id>.desktop" into the user's applications folder and makes it
// the default for x-scheme-handler/<scheme> in the user's mimeapps.list.
// Rewritten at every call, so a moved program takes the links over.
std::expected<void, std::string> register_url_scheme(std::string_view scheme, std::string_view app_id,
                                                     std::string_view display_name,
                                                     const std::filesystem::path& program);

}  // namespace platform::desktop
