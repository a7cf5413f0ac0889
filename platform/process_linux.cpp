#include "platform/process.hpp"

#include "platform/child_setup_linux.hpp"
#include "platform/env.hpp"
#include "platform/os_error.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <thread>

namespace platform {
namespace {

constexpr std::string_view kDefaultPath = "/usr/local/bin:/usr/bin:/bin";
constexpr auto kWaitPoll = std::chrono::milliseconds(5);

std::string errno_text(int err) { return std::strerror(err); }

int exit_status(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw); }

std::map<std::string, std::string> child_environment(const ChildProcess::Options& options) {
  std::map<std::string, std::string> vars;
  for (const auto& text : passed_on_environment()) {
    std::string_view entry(text);
    auto eq = entry.find('=');
    if (eq != std::string_view::npos) vars[std::string(entry.substr(0, eq))] = entry.substr(eq + 1);
  }
  for (const auto& [name, value] : options.env) {
    if (value) vars[name] = *value;
    else vars.erase(name);
  }
  return vars;
}

// The first executable regular file called `name` in the folders of `path`
// (an empty entry is the working folder), as a shell looks a program up.
std::optional<std::string> search_path(std::string_view name, std::string_view path) {
  if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  while (true) {
    auto colon = path.find(':');
    std::string dir(path.substr(0, colon));
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + std::string(name);
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
    if (colon == std::string_view::npos) return std::nullopt;
    path.remove_prefix(colon + 1);
  }
}

// The file a bare program name stands for, found the way a shell finds it;
// the name unchanged when it holds a "/" or nothing on PATH fits.
std::string resolve_program(const std::string& name, const std::map<std::string, std::string>& env) {
  auto it = env.find("PATH");
  return search_path(name, it != env.end() ? std::string_view(it->second) : kDefaultPath).value_or(name);
}

// The program, arguments and environment of a child, as execve takes them.
// Built before the fork: the child may not allocate.
class ExecImage {
 public:
  ExecImage(const std::vector<std::string>& argv, const std::map<std::string, std::string>& vars)
      : args_(argv), program_(resolve_program(argv.front(), vars)) {
    for (const auto& [name, value] : vars) env_text_.push_back(name + "=" + value);
    envp_ = exec_list(env_text_);
    argv_ = exec_list(args_);
  }
  ExecImage(const ExecImage&) = delete;
  ExecImage& operator=(const ExecImage&) = delete;

  const char* program() const { return program_.c_str(); }
  char* const* argv() const { return argv_.data(); }
  char* const* envp() const { return envp_.data(); }

 private:
  std::vector<std::string> env_text_;
  std::vector<char*> envp_;
  std::vector<std::string> args_;
  std::vector<char*> argv_;
  std::string program_;
};

struct Fds {
  int in[2] = {-1, -1};
  int out[2] = {-1, -1};
  int err_file = -1;
  int report[2] = {-1, -1};  // the child's exec failure, as its errno
  int pid[2] = {-1, -1};     // a detached start's grandchild pid
  int null_fd = -1;          // the null device, a detached start's standard streams
  ~Fds() {
    for (int fd : {in[0], in[1], out[0], out[1], err_file, report[0], report[1], pid[0], pid[1], null_fd})
      if (fd >= 0) ::close(fd);
  }
  static int take(int& fd) { return std::exchange(fd, -1); }
};

// Reads one int from a pipe; false at its end (every writer gone) without one.
bool read_int(int fd, int& out) {
  ssize_t got;
  do got = ::read(fd, &out, sizeof out);
  while (got < 0 && errno == EINTR);
  return got == static_cast<ssize_t>(sizeof out);
}

void write_int(int fd, int value) { (void)!::write(fd, &value, sizeof value); }

// Tells the starter why the child could not become the program, and ends it.
[[noreturn]] void fail_child(int report_fd, int err) {
  write_int(report_fd, err);
  ::_exit(127);
}

// Between fork and exec only async-signal-safe calls.
[[noreturn]] void exec_child(const Fds& fds, const ChildProcess::Options& options, pid_t parent,
                             const ExecImage& image) {
  auto fail = [&](int err) { fail_child(fds.report[1], err); };
  if (options.end_with_starter) {
    if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0) fail(errno);
    if (::getppid() != parent) ::_exit(127);  // the starter is already gone
  }
  reset_signal_handling();

  if (fds.in[0] >= 0 && ::dup2(fds.in[0], STDIN_FILENO) < 0) fail(errno);
  if (fds.out[1] >= 0 && ::dup2(fds.out[1], STDOUT_FILENO) < 0) fail(errno);
  if (fds.err_file >= 0 && ::dup2(fds.err_file, STDERR_FILENO) < 0) fail(errno);
  // Nothing but the three standard streams goes on; the report pipe closes
  // itself at exec.
  close_all_but_standard_and(fds.report[1]);
  ::execve(image.program(), image.argv(), image.envp());
  fail_child(fds.report[1], errno);
}

}  // namespace

// ---------------------------------------------------------------- PipeEnd

PipeEnd& PipeEnd::operator=(PipeEnd&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

void PipeEnd::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::ptrdiff_t PipeEnd::read_some(std::span<char> buffer) {
  if (fd_ < 0) return -1;
  for (;;) {
    const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

bool PipeEnd::wait_readable(std::chrono::milliseconds timeout) {
  if (fd_ < 0) return true;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
    if (ready < 0 && errno == EINTR) continue;
    return ready > 0;
  }
}

std::expected<void, std::string> PipeEnd::write_all(std::string_view bytes) {
  if (fd_ < 0) return std::unexpected(errno_text(EBADF));
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno_text(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// ---------------------------------------------------------------- ChildProcess

std::expected<ChildProcess, std::string> ChildProcess::start(const Options& options) {
  if (options.argv.empty()) return std::unexpected(std::string("no program given"));

  const ExecImage image(options.argv, child_environment(options));

  Fds fds;
  if (options.pipe_input && ::pipe2(fds.in, O_CLOEXEC) != 0) return std::unexpected(errno_text(errno));
  if (options.pipe_output && ::pipe2(fds.out, O_CLOEXEC) != 0) return std::unexpected(errno_text(errno));
  if (!options.error_file.empty()) {
    fds.err_file = ::open(options.error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fds.err_file < 0) return std::unexpected(errno_text(errno));
  }
  if (::pipe2(fds.report, O_CLOEXEC) != 0) return std::unexpected(errno_text(errno));

  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) return std::unexpected(errno_text(errno));
  if (pid == 0) exec_child(fds, options, parent, image);

  ::close(Fds::take(fds.report[1]));
  int child_errno = 0;
  if (read_int(fds.report[0], child_errno)) {
    int raw = 0;
    while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
    }
    return std::unexpected(errno_text(child_errno));
  }

  ChildProcess child;
  child.pid_ = pid;
  child.grace_ = options.stop_grace;
  if (options.pipe_input) child.in_ = PipeEnd(Fds::take(fds.in[1]));
  if (options.pipe_output) child.out_ = PipeEnd(Fds::take(fds.out[0]));
  return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      in_(std::move(other.in_)),
      out_(std::move(other.out_)),
      status_(other.status_),
      pending_(std::move(other.pending_)),
      grace_(other.grace_) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    stop();
    pid_ = std::exchange(other.pid_, -1);
    in_ = std::move(other.in_);
    out_ = std::move(other.out_);
    status_ = other.status_;
    pending_ = std::move(other.pending_);
    grace_ = other.grace_;
  }
  return *this;
}

std::optional<std::string> ChildProcess::read_line(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (auto nl = pending_.find('\n'); nl != std::string::npos) {
      std::string line = pending_.substr(0, nl);
      pending_.erase(0, nl + 1);
      if (line.ends_with('\r')) line.pop_back();
      return line;
    }
    if (!out_.is_open()) return std::nullopt;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !out_.wait_readable(left)) return std::nullopt;
    char buf[4096];
    const auto n = out_.read_some(buf);
    if (n <= 0) {
      out_.close();
      return std::nullopt;
    }
    pending_.append(buf, static_cast<std::size_t>(n));
  }
}

std::optional<int> ChildProcess::try_wait() {
  if (status_ || pid_ <= 0) return status_;
  int raw = 0;
  pid_t r;
  do r = ::waitpid(pid_, &raw, WNOHANG);
  while (r < 0 && errno == EINTR);
  if (r == pid_) status_ = exit_status(raw);
  return status_;
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (auto s = try_wait()) return s;
    if (pid_ <= 0 || std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(kWaitPoll);
  }
}

void ChildProcess::kill() {
  if (pid_ <= 0 || status_) return;
  ::kill(pid_, SIGKILL);
  int raw = 0;
  pid_t r;
  do r = ::waitpid(pid_, &raw, 0);
  while (r < 0 && errno == EINTR);
  status_ = r == pid_ ? exit_status(raw) : 128 + SIGKILL;
}

void ChildProcess::stop() {
  in_.close();
  out_.close();
  if (pid_ <= 0 || try_wait()) return;
  if (grace_.count() > 0) {
    ::kill(pid_, SIGTERM);
    if (wait(grace_)) return;
  }
  kill();
}

// ---------------------------------------------------------------- start_detached

std::optional<std::filesystem::path> find_program(std::string_view name) {
  const auto path = get_env("PATH");
  auto found = search_path(name, path ? std::string_view(*path) : kDefaultPath);
  if (!found) return std::nullopt;
  return std::filesystem::path(*found);
}

std::expected<std::uint32_t, std::string> start_detached(const DetachedStart& start) {
  if (start.argv.empty()) return std::unexpected(os_error_text(ENOENT));
  const ExecImage image(start.argv, child_environment(ChildProcess::Options{}));
  const std::string folder = start.folder.string();

  // The grandchild reports a failed exec as its errno; the middle process
  // reports the grandchild's pid. Both pipes close themselves at exec.
  Fds fds;
  if (::pipe2(fds.report, O_CLOEXEC) != 0 || ::pipe2(fds.pid, O_CLOEXEC) != 0)
    return std::unexpected(os_error_text(errno));
  fds.null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (fds.null_fd < 0) return std::unexpected(os_error_text(errno));

  const pid_t middle = ::fork();
  if (middle < 0) return std::unexpected(os_error_text(errno));
  if (middle == 0) {
    // Between fork and exec only async-signal-safe calls.
    ::setsid();
    const pid_t game = ::fork();
    if (game < 0) {
      write_int(fds.report[1], errno);
      ::_exit(1);
    }
    if (game == 0) {
      reset_signal_handling();
      for (int std_fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        if (::dup2(fds.null_fd, std_fd) < 0) fail_child(fds.report[1], errno);
      if (!folder.empty() && ::chdir(folder.c_str()) != 0) fail_child(fds.report[1], errno);
      close_all_but_standard_and(fds.report[1]);
      ::execve(image.program(), image.argv(), image.envp());
      fail_child(fds.report[1], errno);
    }
    write_int(fds.pid[1], static_cast<int>(game));
    ::_exit(0);
  }

  ::close(Fds::take(fds.report[1]));
  ::close(Fds::take(fds.pid[1]));
  int raw = 0;
  while (::waitpid(middle, &raw, 0) < 0 && errno == EINTR) {
  }
  int game = 0;
  const bool have_pid = read_int(fds.pid[0], game);
  int child_errno = 0;
  if (read_int(fds.report[0], child_errno)) return std::unexpected(os_error_text(child_errno));
  if (!have_pid) return std::unexpected(os_error_text(ECHILD));
  return static_cast<std::uint32_t>(game);
}

}  // namespace platform
