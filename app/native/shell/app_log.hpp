#pragma once
// The application log "tarnwick.log" in the application folder: one line per
// append, "<UTC time> <level word> <message>". Above 262,143 bytes the file
// moves to "tarnwick.log.1" before the next line is written.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tarnwick {

class App;

// The first `limit` characters (Unicode scalar values) of `text`, with every
// control character (U+0000–U+001F, U+007F–U+009F) turned into a space.
// Invalid UTF-8 bytes count as one character each and are kept.
std::string clean_log_text(std::string_view text, std::size_t limit);

// `text` with everything after the first "signed-in/" (also written
// "signed-in%2F", any case) replaced by "[hidden]": a sign-in link carries the
// owner's token, which no log line may hold.
std::string mask_sign_in_links(std::string_view text);

// "warn " for "warn", "error" for "error", "info " for anything else.
std::string_view log_level_word(std::string_view level);

// "YYYY-MM-DDTHH:MM:SSZ" of whole seconds since 1970 (negative gives 1970).
std::string log_time_text(std::int64_t unix_seconds);

// The one writer of the format; safe from any thread. Sign-in links are
// masked, then the message is cleaned and cut to 1000 characters. `unix_seconds` is the
// time written (the system clock when absent).
std::expected<void, std::string> append_log_line(const std::filesystem::path& path, std::string_view level,
                                                 std::string_view message);
std::expected<void, std::string> append_log_line(const std::filesystem::path& path, std::string_view level,
                                                 std::string_view message, std::int64_t unix_seconds);

// "tarnwick.log" in the parent of the cache folder (or in the cache folder
// when it has no parent).
std::filesystem::path log_path_for(const std::filesystem::path& cache_dir);

// For native writers (the update task): a failure is dropped.
void write_app_log(App& app, std::string_view level, std::string_view message);

}  // namespace tarnwick
