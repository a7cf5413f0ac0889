// A stand-in for tarnwick-steam that follows a script, so that tests can make
// the helper do what the real one never should. The script file is named by
// TARNWICK_FAKE_HELPER_SCRIPT, one step a line:
//   say <text>    write the text as one output line, exactly as given
//   await <op>    read request lines until one with that op (end of input: exit 0)
//   exit <code>   end now
//   hang          ignore termination, quit and the end of input; wait to be killed
// After the last step it reads until quit or the end of input and exits 0.
// Every line it reads goes to the file named by TARNWICK_FAKE_HELPER_LOG,
// after the lines "args: ...", "fds: ..." (the descriptors it was given) and
// "pid: N".
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

namespace {

std::ofstream log_file;

void note(const std::string& line) { log_file << line << '\n' << std::flush; }

// The next request line; false at the end of the input.
bool next_request(std::string& line) {
  if (!std::getline(std::cin, line)) return false;
  note(line);
  return true;
}

[[noreturn]] void drain() {
  std::string line;
  while (next_request(line))
    if (line.find(R"("op":"quit")") != std::string::npos) break;
  std::exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  const char* script_path = std::getenv("TARNWICK_FAKE_HELPER_SCRIPT");
  const char* log_path = std::getenv("TARNWICK_FAKE_HELPER_LOG");
  if (!script_path || !log_path) return 2;
  // The descriptors it was given, before it opens any of its own.
  std::string fds = "fds:";
  for (int fd = 0; fd < 64; ++fd) {
    std::error_code ec;
    if (std::filesystem::exists("/proc/self/fd/" + std::to_string(fd), ec)) fds += " " + std::to_string(fd);
  }
  log_file.open(log_path, std::ios::app);

  std::string args = "args:";
  for (int i = 1; i < argc; ++i) args += std::string(" ") + argv[i];
  note(args);
  note(fds);
  note("pid: " + std::filesystem::read_symlink("/proc/self").string());

  std::ifstream script(script_path, std::ios::binary);
  std::string step;
  while (std::getline(script, step)) {
    const auto space = step.find(' ');
    const std::string verb = step.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : step.substr(space + 1);
    if (verb == "say") {
      std::cout << rest << '\n' << std::flush;
    } else if (verb == "await") {
      const std::string want = "\"op\":\"" + rest + "\"";
      std::string line;
      do {
        if (!next_request(line)) return 0;
      } while (line.find(want) == std::string::npos);
    } else if (verb == "exit") {
      return std::atoi(rest.c_str());
    } else if (verb == "hang") {
      std::signal(SIGTERM, SIG_IGN);
      std::string line;
      while (next_request(line)) {
      }
      for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    }
  }
  drain();
}
