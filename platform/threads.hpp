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

// Starts `work` on a detached thread named `name` (see thread_name.hpp);
// nobody waits for it. The system's text when the thread cannot be started.
std::expected<void, std::string> start_detached_thread(std::string_view name, std::function<void()> work);

}  // namespace platform
