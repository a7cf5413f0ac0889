#include <cstdio>
#include <cstdlib>

#include "platform/desktop/shell.hpp"
#include "platform/folder_lock.hpp"
#include "shell/startup.hpp"

int main(int argc, char** argv) {
  // The first step: from here on, a newer release's start leaves the release
  // this program runs from in place (its helper beside it included), however
  // this start came about.
  if (auto held = platform::hold_program_folder(); !held)
    std::fprintf(stderr, "couldn't hold the program's folder: %s\n", held.error().c_str());
  // While no other thread runs yet.
  platform::desktop::prepare_web_engine_environment();
  int code = tarnwick::run(argc, argv);
  // Background threads and tasks are not waited for.
  std::fflush(nullptr);
  std::_Exit(code);
}
