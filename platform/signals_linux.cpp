/*
 * Ignores SIGPIPE for the whole process, so such writes return EPIPE.
 */
#include "platform/signals.hpp"

#include <csignal>

namespace platform {

void ignore_broken_pipe() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace platform
