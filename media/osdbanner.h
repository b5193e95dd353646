// The banner line as libmpv's on-screen overlay draws it: ASS events in the
// overlay's own pixels, a translucent dark band across the bottom of the
// picture (not of the black bars around it) with the text on it in white,
// about a eighteenth of the picture's height, on one line: smaller for a
// long line, on two when it would be too small to read, cut short only
// when two lines cannot hold it.
#pragma once

#include <QByteArray>
#include <QString>

namespace melvora {

// The overlay's size and the picture's margins in it, in pixels, as libmpv
// reports them ("osd-dimensions").
struct OsdArea {
  int width = 0;
  int height = 0;
  int marginLeft = 0;
  int marginRight = 0;
  int marginTop = 0;
  int marginBottom = 0;
};

// The ASS events for `text` in `area` (res_x/res_y are the area's size);
// empty when there is nothing to draw or no room. Text never reaches ASS as
// markup: override braces and backslashes are shown as typed.
QByteArray bannerAssEvents(const QString& text, const OsdArea& area);

// `text` made safe as ASS event text on a single line.
QString escapedAssText(const QString& text);

}  // namespace melvora
