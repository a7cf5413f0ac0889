// The keyring's failures in words: the errors libsecret hands back, by their
// documented domains and codes (libsecret's SecretError, GIO's GDBusError and
// GIOError), as a store, a removal or a search gets them.
#include "platform/desktop/keyring_errors_linux.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <string>

namespace platform::desktop {
namespace {

// One failure as libsecret or GIO would report it, with the text expected for it. The domain
// belongs to the key as much as the code does, because codes are numbered separately in each
// domain.
struct Case {
  const char* what;
  // The domain macros call functions that register the quark at run time, so the table can't be
  // constexpr.
  GQuark domain;
  int code;
  const char* message;
  // Handed on as the second argument of keyring_error_text. It is false only in the row where no
  // session bus was reached; there a plain G_IO_ERROR_FAILED is expected to read as
  // kKeyringNotRunning.
  bool bus;
  // Owns its text, since the last rows join two strings and a pointer into such a temporary would
  // dangle.
  std::string want;
};

TEST(KeyringErrorText, NamesTheFailureOnceInWordsWithoutItsCode) {
  // A std::string, so that the rows can append the service's words with +.
  const std::string said(kKeyringSaid);
  const Case cases[] = {
      {"a locked collection, or an unlock that was dismissed", SECRET_ERROR, SECRET_ERROR_IS_LOCKED,
       "Cannot create an item in a locked collection", true, std::string(kKeyringLocked)},
      {"no such collection", SECRET_ERROR, SECRET_ERROR_NO_SUCH_OBJECT, "No such collection", true,
       std::string(kKeyringNoDefault)},
      // The report's case: UnknownMethod is code 19, which as a system error
      // number would have read "No such device".
      {"the default alias names a deleted login keyring", G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
       "Object does not exist at path \u201c/org/freedesktop/secrets/collection/login\u201d", true,
       std::string(kKeyringNoDefault)},
      {"the same in another language", G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
       "Das Objekt existiert nicht am Pfad \u00bb/org/freedesktop/secrets/collection/login\u00ab", true,
       std::string(kKeyringNoDefault)},
      {"an unknown object", G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT, "No such object", true,
       std::string(kKeyringNoDefault)},
      {"nothing provides the service", G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN,
       "The name org.freedesktop.secrets was not provided by any .service files", true,
       std::string(kKeyringNotRunning)},
      {"nobody owns the name", G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER, "Name has no owner", true,
       std::string(kKeyringNotRunning)},
      {"the service failed to start", G_DBUS_ERROR, G_DBUS_ERROR_SPAWN_CHILD_EXITED,
       "Process org.freedesktop.secrets exited with status 1", true, std::string(kKeyringNotRunning)},
      {"no session bus at all", G_IO_ERROR, G_IO_ERROR_FAILED, "Cannot autolaunch D-Bus without X11 $DISPLAY",
       false, std::string(kKeyringNotRunning)},
      {"no answer in time", G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY, "Timeout was reached", true,
       std::string(kKeyringNoAnswer)},
      {"an error with nothing better known keeps the service's words", G_DBUS_ERROR, G_DBUS_ERROR_FAILED,
       "Couldn't create item: the disk is full", true, said + "Couldn't create item: the disk is full"},
      {"a D-Bus error name GDBus has no code for is left out", G_IO_ERROR, G_IO_ERROR_DBUS_ERROR,
       "GDBus.Error:org.example.Vault.Error.Full: The vault is full", true, said + "The vault is full"},
      {"an empty message", SECRET_ERROR, SECRET_ERROR_PROTOCOL, "", true, said + "no reason given"},
  };
  // A wrong text is reported with the row's description and the loop goes on, so one run shows
  // every row that fails.
  for (const auto& c : cases) {
    // The literal form copies the message without reading it as a printf format.
    GError* err = g_error_new_literal(c.domain, c.code, c.message);
    EXPECT_EQ(keyring_error_text(err, c.bus), c.want) << c.what;
    // The error still belongs to the test after the call, so each round frees its own.
    g_error_free(err);
  }
}

}  // namespace
}  // namespace platform::desktop
