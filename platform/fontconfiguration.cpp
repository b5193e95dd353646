#include "platform/fontconfiguration.h"

#include <fontconfig/fontconfig.h>

namespace melvora {

void readFontConfiguration() {
  // The configuration stays loaded as fontconfig's current one: the same
  // Qt's font list is built from.
  FcInit();
}

}  // namespace melvora
