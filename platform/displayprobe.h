// Why the X display cannot be used, for the program's word when it cannot
// open its windows. Qt's window system only says that it could not
// connect; this asks once more and names the cause. Called only after a
// start failed, so the extra connection never costs a working start.
// Any thread; blocks for as long as the server takes to answer.
#pragma once

#include <QByteArray>
#include <QString>

namespace melvora {

// `display` as DISPLAY holds it ("" when unset). A readable reason, "" when
// a connection succeeds now (the server was busy a moment ago).
QString whyDisplayUnusable(const QByteArray& display);

}  // namespace melvora
