#pragma once
#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

// Runs `work` on a new thread with a stack of `stack_bytes` and waits for it.
// An error when the thread cannot be started.
std::expected<void, std::string> run_on_thread_with_stack(std::size_t stack_bytes,
                                                          std::function<void()> work);

// Names the calling thread as debuggers and `ps -L` show it (at most 15 bytes).
void set_thread_name(std::string_view name);

}  // namespace platform
