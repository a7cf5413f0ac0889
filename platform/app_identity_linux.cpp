#include "platform/app_identity.hpp"

namespace platform {

// GTK groups windows by the application id given to the shell.
void set_app_user_model_id(std::string_view) {}

}  // namespace platform
