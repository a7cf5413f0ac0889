#pragma once
// "tarnwick://" links: the join link ("tarnwick://join/<IPv4>:<port>") and
// the owner sign-in answer ("tarnwick://signed-in/…"), given at start or
// handed over by a second start of the program.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

class App;

inline constexpr std::string_view kLinkScheme = "tarnwick";

// A server address "a.b.c.d:port" (no leading zero in a number, leading
// zeros allowed in the port, port 1-65535) in standard form, or nullopt.
std::optional<std::string> parse_server_address(std::string_view text);

// The server address of a join link in standard form ("10.0.0.1:2302"), or
// nullopt when the link is not exactly a join link with a non-zero port.
std::optional<std::string> parse_join_link(std::string_view link);

// The links this start was given: only when the command line holds exactly
// one argument after the program path and it is a URL of the scheme; the
// scheme comes back in lower case.
std::vector<std::string> start_links(const std::vector<std::string>& argv);

// Routes one link (event-loop thread): a sign-in answer goes to the owner
// sign-in; a join link waits for the interface and is announced as
// "join-link"; anything else is ignored.
void handle_deep_link(App& app, std::string_view link);

// A second start handed over its command line: window "main" comes to the
// front, then every argument that begins "tarnwick://" is handled in order.
void on_second_instance(App& app, const std::vector<std::string>& argv, std::string_view cwd);

// Takes the waiting join link, leaving the slot empty.
std::optional<std::string> take_join_link(App& app);

}  // namespace tarnwick
