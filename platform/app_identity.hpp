#pragma once
#include <string_view>

namespace platform {

// Names the process for the desktop's task grouping. Only Windows has an
// explicit identity for this; elsewhere the window's application id serves
// and this does nothing.
void set_app_user_model_id(std::string_view id);

}  // namespace platform
