// The table model of the History window: every song played, newest first,
// tonight's and earlier nights', with a filter as the operator types.
//
// Columns: Night (the evening's date, history/historyrecord.h), Time (local
// start), Table, Title, Played (length, "" while playing or when the program
// was killed, "did not play" for a song that did not start), Key ("+2"). Tooltips of the title show the path. Roles beyond
// the texts: RecordRole (the record's database id), TonightRole (true for
// tonight's songs, so a view can set them apart).
//
// attach() reads every record once and indexes them for the filter, both
// off the GUI thread, and follows the store: a record written (started, key
// changed, ended) appears or changes in place. Until the records are in, the model is empty and loaded() is
// false; records written meanwhile are kept and merged, so none is missed.
//
// setFilter() keeps the records whose table or title holds the text, case
// ignored (history/historyfilter.h): a few milliseconds per keystroke over
// 100,000 records, the view told by one reset. New records that match are
// inserted at the top as they come.
//
// exportShown() writes the rows shown, in their order, as CSV
// (history/historycsv.h) on a worker thread.
//
// Threads: GUI thread only.
#pragma once

#include "history/historycsv.h"
#include "history/historyfilter.h"
#include "history/historyrecord.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <vector>

namespace melvora::history {

class HistoryStore;

class HistoryModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { NightColumn, TimeColumn, TableColumn, TitleColumn, PlayedColumn, KeyColumn, ColumnCount };
  enum Role { RecordRole = Qt::UserRole + 1, TonightRole };

  explicit HistoryModel(QObject* parent = nullptr);
  ~HistoryModel() override;

  // Texts as wide as the widest a column shows, in the current locale: what
  // a view sizes the column for. Empty for the columns that stretch.
  static QStringList widestTexts(int column);

  // Loads the store's records in the background and follows its writes.
  void attach(HistoryStore& store);
  bool loaded() const { return loaded_; }
  // Why the records could not be read, "" when they could.
  QString loadError() const { return loadError_; }

  // The records as read (oldest first, any order is fine), merged with
  // those already here; and one record new or changed. attach() uses both;
  // tests and benchmarks may call them directly.
  void setRecords(std::vector<HistoryRecord> records);
  void upsert(const HistoryRecord& record);

  void setFilter(const QString& typed);
  QString filter() const { return filterText_; }

  int totalCount() const { return int(records_.size()); }
  // The record shown at a row (0 = the newest shown).
  const HistoryRecord& recordAt(int row) const;
  std::vector<HistoryRecord> shownRecords() const;

  // Writes the rows shown to `filePath` as CSV on a worker thread; `done`
  // runs on the GUI thread when it is written or failed. Destroying the
  // model waits for an export under way.
  void exportShown(const QString& filePath, std::function<void(const CsvWritten&)> done);

  // The clock that says which night is tonight; the system's by default.
  void setClock(std::function<QDateTime()> now) { now_ = std::move(now); }

  // QAbstractTableModel
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 Q_SIGNALS:
  void loadedChanged();

 private:
  // Record index (in records_) shown at a row, and back (-1 when not shown).
  int recordIndex(int row) const;
  int rowOf(int recordIndex) const;
  struct Prepared;
  // Sorted, with its index: a pure function, run on a worker for a load.
  static Prepared prepare(std::vector<HistoryRecord> records);
  // Shows what was prepared (one reset).
  void install(Prepared prepared);

  std::vector<HistoryRecord> records_;  // oldest first: (start, id)
  QHash<qint64, int> byId_;             // database id -> index in records_
  HistoryTextIndex index_;
  HistoryFilter filter_{index_};
  QString filterText_;
  bool loaded_ = false;
  QString loadError_;
  bool loading_ = false;
  std::vector<HistoryRecord> early_;  // written while the load ran
  std::function<QDateTime()> now_;
  QThreadPool workers_;  // a load's sorting and indexing, CSV exports
};

}  // namespace melvora::history
