#include "resources/appicon.h"

namespace melvora {

QIcon appIcon() {
  QIcon icon;
  for (int size : {16, 32, 48, 256})
    icon.addFile(QStringLiteral(":/icons/melvora-%1.png").arg(size), QSize(size, size));
  return icon;
}

}  // namespace melvora
