// The application icon every window carries.
#pragma once

#include <QIcon>
#include <QImage>
#include <QList>

namespace melvora {

// The icon's pictures, one per size, decoded from the program's resources.
// Any thread (the program decodes them while its first window is made).
QList<QImage> appIconImages();

// The icon of `images` (appIconImages()); the GUI thread.
QIcon appIcon(const QList<QImage>& images);

}  // namespace melvora
