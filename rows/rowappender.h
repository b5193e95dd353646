// Appends many rows to a list while its views wait: they hear of the new
// rows once, when the appender goes (or at publish()). The appends of the
// searches live here: file rows over shared folders (the disk search) and
// numbered copies of another list's rows (the result filter).
#pragma once

#include "rows/reportlistmodel.h"
#include "rows/rowstore.h"

#include <QLatin1StringView>
#include <QStringView>

#include <cstddef>
#include <initializer_list>

namespace melvora {

class RowAppender {
 public:
  explicit RowAppender(ReportListModel& list) : list_(list), rows_(list.rows_) { list_.beginBatch(); }
  ~RowAppender() { list_.endBatch(); }
  RowAppender(const RowAppender&) = delete;
  RowAppender& operator=(const RowAppender&) = delete;

  // The views hear of the rows appended so far.
  void publish() {
    list_.endBatch();
    list_.beginBatch();
  }

  int count() const { return rows_.count(); }
  int addRow(std::initializer_list<QStringView> cells) { return rows_.append(cells); }

  // See RowStore::addFolder / appendFileRow.
  quint32 addFolder(QStringView folderPath) { return rows_.addFolder(folderPath); }
  int addFileRow(quint32 folder, QLatin1StringView name) { return rows_.appendFileRow(folder, name); }
  int addFileRow(quint32 folder, QStringView name) { return rows_.appendFileRow(folder, name); }

  // See RowStore::appendNumberedCopy / appendNumberedCopies.
  int addNumberedCopy(const ReportListModel& from, int fromRow, bool trimName) {
    return rows_.appendNumberedCopy(from.rows(), fromRow, trimName);
  }
  void addNumberedCopies(const ReportListModel& from, const int* fromRows, std::size_t count) {
    rows_.appendNumberedCopies(from.rows(), fromRows, count);
  }

 private:
  ReportListModel& list_;
  RowStore& rows_;
};

}  // namespace melvora
