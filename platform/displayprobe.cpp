/*
 * Probes an X display by name with xcb and turns the connection's error code into a readable
 * reason, or the empty text when a connection works.
 */
#include "platform/displayprobe.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace melvora {

QString whyDisplayUnusable(const QByteArray& display) {
  if (display.isEmpty()) return QStringLiteral("no display is set (DISPLAY is empty)");
  char* host = nullptr;
  int number = 0;
  int screen = 0;
  // The name is parsed first so a malformed one is reported before any connection; only the host
  // string it allocates is freed, and the screen number is kept for the message.
  if (xcb_parse_display(display.constData(), &host, &number, &screen) == 0)
    return QStringLiteral("it is not the name of a display");
  std::free(host);
  int chosenScreen = 0;
  // The connection is disconnected on every return path.
  const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
      xcb_connect(display.constData(), &chosenScreen), &xcb_disconnect);
  switch (xcb_connection_has_error(connection.get())) {
    case 0:
      return QString();
    case XCB_CONN_CLOSED_PARSE_ERR:
      return QStringLiteral("it is not the name of a display");
    case XCB_CONN_CLOSED_INVALID_SCREEN:
      return QStringLiteral("the display has no screen %1").arg(screen);
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
      return QStringLiteral("there is not enough memory");
    default:
      return QStringLiteral("no X server there accepts a connection: none runs, it refuses this user, or it "
                            "has as many clients as it takes");
  }
}

}  // namespace melvora
