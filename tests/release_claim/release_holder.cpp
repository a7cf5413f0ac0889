// A stand-in for the application, started from a release folder: it takes
// the application's first step (holding its own folder) through the same
// call, says on its output whether that held, and runs until its input ends.
#include <array>
#include <string>

#include "platform/folder_lock.hpp"
#include "platform/stdio.hpp"

int main() {
  auto held = platform::hold_program_folder();
  (void)platform::write_stdout(held ? std::string("held\n") : "not held: " + held.error() + "\n");
  std::array<char, 256> buffer{};
  while (platform::read_stdin(buffer) > 0) {
  }
  return 0;
}
