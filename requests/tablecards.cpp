/*
 * Renders table cards into an A4 PDF. writeTableCards opens the file, sets up a QPdfWriter and a
 * painter, then places the cards four to a page in a two-by-two grid, drawing dashed cut lines
 * once per page. drawCard lays out each card in hundredths of its height, fitting each text to its
 * box. qrCode turns the link into a square grid of modules through libqrencode. Failures come back
 * as a message in CardsWritten.
 */
#include "requests/tablecards.h"

#include "common/pathcodec.h"
#include "common/textfit.h"
#include "common/textrules.h"

#include <QFile>
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <qrencode.h>

#include <algorithm>
#include <memory>

namespace melvora::requests {

namespace {

// Two columns by two rows: a card's place on its page is i % 4, so i = 5 lands at place 1, top
// right of page two.
constexpr int kCardsPerPage = 4;
constexpr int kResolution = 300;  // dots per inch of the PDF's layout
// Light modules around the code, as readers need.
constexpr int kQuietModules = 4;

// Each text in its own box of the card, as large as its box lets it be:
// a long table name or a link wraps or shrinks rather than running over the
// card's edge (where QPainter would cut it off).
void drawText(QPainter& painter, const QRectF& box, const QString& text, const QFont& font, double smallest) {
  drawFitted(painter, box, fitText(text, font, box.size(), int(smallest), painter.device()));
}

void drawCard(QPainter& painter, const QRectF& area, const TableCard& card) {
  const double unit = area.height() / 100.0;
  const double left = area.left() + unit * 3;
  const double width = area.width() - unit * 6;
  painter.setPen(Qt::black);
  QFont title = painter.font();
  title.setPixelSize(int(unit * 9));
  title.setBold(true);
  drawText(painter, QRectF(left, area.top() + unit * 3, width, unit * 14), tableTitle(card.table), title, unit * 4.5);

  QFont body = title;
  body.setBold(false);
  body.setPixelSize(int(unit * 4.2));
  drawText(painter, QRectF(left, area.top() + unit * 17, width, unit * 7),
           QStringLiteral("Scan to request songs from your phone"), body, unit * 2.5);

  if (const std::optional<QrCode> code = qrCode(card.link.toUtf8())) {
    // The side is 56 units unless the text width is narrower. Each module is the side divided by
    // the code's modules plus four quiet modules on each side, so a 29-module code is drawn as 37.
    const double side = std::min(unit * 56, width);
    const int modules = code->size + 2 * kQuietModules;
    const double module = side / modules;
    const QPointF origin(area.center().x() - side / 2, area.top() + unit * 25);
    // The white square also covers the quiet zone, so the code reads against any background.
    painter.fillRect(QRectF(origin, QSizeF(side, side)), Qt::white);
    // Dark modules are drawn half a pixel larger so neighbours overlap instead of leaving hairline
    // gaps.
    for (int y = 0; y < code->size; ++y)
      for (int x = 0; x < code->size; ++x)
        if (code->at(x, y))
          painter.fillRect(QRectF(origin.x() + (x + kQuietModules) * module, origin.y() + (y + kQuietModules) * module,
                                  module + 0.5, module + 0.5),
                           Qt::black);
  }

  QFont small = body;
  small.setPixelSize(int(unit * 3.2));
  drawText(painter, QRectF(left, area.top() + unit * 83, width, unit * 14), card.link, small, unit * 2);
}

}  // namespace

std::optional<QrCode> qrCode(QByteArrayView text) {
  const QByteArray terminated = text.toByteArray();  // libqrencode reads up to a NUL
  std::unique_ptr<QRcode, decltype(&QRcode_free)> encoded(
      QRcode_encodeString8bit(terminated.constData(), 0, QR_ECLEVEL_M), &QRcode_free);
  if (!encoded) return std::nullopt;
  QrCode code;
  code.size = encoded->width;
  code.dark.resize(std::size_t(code.size) * std::size_t(code.size));
  // Only bit 0 of each libqrencode byte marks a dark module.
  for (std::size_t i = 0; i < code.dark.size(); ++i) code.dark[i] = (encoded->data[i] & 1) != 0;
  return code;
}

CardsWritten writeTableCards(const QString& file, const std::vector<TableCard>& cards) {
  if (cards.empty()) return {false, QStringLiteral("There are no tables to print cards for.")};
  QFile out(file);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
    return {false, QStringLiteral("\"%1\" cannot be written: %2").arg(displayPath(file), out.errorString())};
  {
    QPdfWriter pdf(&out);
    pdf.setTitle(QStringLiteral("Table cards"));
    pdf.setCreator(QStringLiteral("Melvora"));
    pdf.setResolution(kResolution);
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                                  QPageLayout::Millimeter));
    QPainter painter;
    if (!painter.begin(&pdf)) return {false, QStringLiteral("\"%1\" cannot be written.").arg(displayPath(file))};
    // Only the printable area's size is used; cells are laid out from the painter's origin.
    const QRectF page = pdf.pageLayout().paintRectPixels(kResolution);
    const QSizeF cell(page.width() / 2, page.height() / 2);
    for (std::size_t i = 0; i < cards.size(); ++i) {
      const int place = int(i % kCardsPerPage);
      if (i > 0 && place == 0) pdf.newPage();
      if (place == 0) {
        painter.setPen(QPen(Qt::lightGray, 2, Qt::DashLine));
        painter.drawLine(QPointF(cell.width(), 0), QPointF(cell.width(), page.height()));
        painter.drawLine(QPointF(0, cell.height()), QPointF(page.width(), cell.height()));
      }
      const QRectF area(QPointF((place % 2) * cell.width(), (place / 2) * cell.height()), cell);
      // The inset is 5% of the cell's width at the sides and 4% of its height at the top and
      // bottom, keeping text clear of the cut lines.
      drawCard(painter, area.adjusted(cell.width() * 0.05, cell.height() * 0.04, -cell.width() * 0.05,
                                      -cell.height() * 0.04),
               cards[i]);
    }
    painter.end();
  }
  out.close();
  // Write errors are checked only after the file is closed.
  if (out.error() != QFileDevice::NoError)
    return {false, QStringLiteral("\"%1\" cannot be written: %2").arg(displayPath(file), out.errorString())};
  return {true, QString()};
}

}  // namespace melvora::requests
