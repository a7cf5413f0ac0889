#pragma once
// The spine of the program: the fixed order in which the application is
// assembled and started, the setup step that builds the application state
// and window "main", and what happens when the event loop ends.
#include <memory>
#include <string>
#include <vector>

namespace tarnwick {

class App;
struct AppConfig;
class StartupTimer;

// The process entry's only call. Returns the exit code.
int run(int argc, char** argv);

}  // namespace tarnwick
