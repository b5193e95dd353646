/*
 * Loads the icon's pictures at four sizes from resources, skipping any that fail to decode, and
 * joins them into one QIcon.
 */
#include "resources/appicon.h"

#include <QPixmap>

namespace melvora {

QList<QImage> appIconImages() {
  QList<QImage> images;
  for (int size : {16, 32, 48, 256}) {
    QImage image(QStringLiteral(":/icons/melvora-%1.png").arg(size));
    if (!image.isNull()) images.append(image);
  }
  return images;
}

QIcon appIcon(const QList<QImage>& images) {
  QIcon icon;
  for (const QImage& image : images) icon.addPixmap(QPixmap::fromImage(image));
  return icon;
}

}  // namespace melvora
