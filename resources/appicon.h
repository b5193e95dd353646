// The application icon every window carries.
#pragma once

#include <QIcon>

namespace melvora {

QIcon appIcon();

}  // namespace melvora
