// The table cards the host prints: one card per table, with the table's
// name, a QR code of its link (libqrencode) and the link written out for a
// phone without a camera. A PDF (QPdfWriter), A4, four cards a page with
// thin cut lines between them.
//
// Plain functions; any thread (the window writes the PDF off its own).
#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>
#include <vector>

namespace melvora::requests {

// A QR code's modules, row by row, `size` × `size`; true is dark.
struct QrCode {
  int size = 0;
  std::vector<bool> dark;
  bool at(int x, int y) const { return dark[std::size_t(y) * std::size_t(size) + std::size_t(x)]; }
};
// The QR code of `text` (error correction M), or nullopt when it is too
// long for one.
std::optional<QrCode> qrCode(QByteArrayView text);

struct TableCard {
  QString table;  // "12", "Booth A"
  QString link;   // "http://192.168.1.20:8080/t/…"
};

struct CardsWritten {
  bool ok = false;
  QString error;  // why not, for a message
};
// Writes the cards to `file` (replacing it).
CardsWritten writeTableCards(const QString& file, const std::vector<TableCard>& cards);

}  // namespace melvora::requests
