#pragma once
// The words for a failed answer of the keyring (the Secret Service through
// libsecret). Its codes are D-Bus and libsecret codes, not system error
// numbers, and its messages are the service's own, often naming D-Bus object
// paths: the player gets what went wrong in words, naming the keyring once, in
// a text that can follow "Couldn't save the password: ".
#include <string>
#include <string_view>

typedef struct _GError GError;

namespace platform::desktop {

inline constexpr std::string_view kKeyringLocked = "The keyring is locked. Unlock it and try again.";
inline constexpr std::string_view kKeyringNoDefault = "Your default keyring is missing. Create one in your desktop's keyring app.";
inline constexpr std::string_view kKeyringNotRunning = "No keyring is running on this desktop.";
inline constexpr std::string_view kKeyringNoAnswer = "The keyring didn't answer.";
// Before the service's own message, when nothing better is known.
inline constexpr std::string_view kKeyringSaid = "The keyring said: ";

// `session_bus_answers`: whether the session bus can be reached at all; without
// it no keyring can be, whatever error the call reported on its way out.
std::string keyring_error_text(const GError* err, bool session_bus_answers);

}  // namespace platform::desktop
