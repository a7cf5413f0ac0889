#pragma once
// The process's standard streams as raw bytes, for programs that talk over
// them line by line (the Steam helper).
#include <cstddef>
#include <span>
#include <string_view>

namespace platform {

// Reads what standard input has, at most buffer.size() bytes: the count, 0 at
// the end of input, or -1 on a read error.
std::ptrdiff_t read_stdin(std::span<char> buffer);

// Writes all of `bytes` with no buffering in between, holding a lock of the
// stream so that lines from two threads never interleave. False when the
// stream is closed or broken.
bool write_stdout(std::string_view bytes);
bool write_stderr(std::string_view bytes);

}  // namespace platform
