#include <cstdio>
#include <cstdlib>

#include "shell/startup.hpp"

int main(int argc, char** argv) {
  int code = tarnwick::run(argc, argv);
  // Background threads and tasks are not waited for.
  std::fflush(nullptr);
  std::_Exit(code);
}
