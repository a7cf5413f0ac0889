#pragma once
#include <string_view>

namespace platform {

// Names the calling thread for debuggers and process listings (at most 15
// bytes are kept on Linux). Failures are ignored: a name is only a label.
void set_current_thread_name(std::string_view name);

}  // namespace platform
