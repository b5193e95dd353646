/*
 * Keeps every record oldest first, ordered by start and then id, with byId_ mapping database ids
 * to positions and index_ holding the folded texts in the same order. filter_ lists the matching
 * positions in ascending order, and rows show them reversed, so row 0 is the newest match. A load
 * runs attach, then the store's read, then prepare on a worker, then install back on the GUI
 * thread; records that reach upsert while loading_ is set wait in early_ and are replayed
 * afterwards. A change that moves a record or alters its text rebuilds everything through
 * setRecords, and any other change is made in place.
 */
#include "history/historymodel.h"

#include "common/pathcodec.h"
#include "history/historystore.h"

#include <QDate>
#include <QLocale>
#include <QTime>
#include <QMetaObject>
#include <QThreadPool>

#include <algorithm>
#include <memory>

namespace melvora::history {

namespace {

// The id breaks ties, so records with the same start keep one fixed order for sorting, is_sorted
// and the newest-record test.
bool earlier(const HistoryRecord& a, const HistoryRecord& b) {
  if (a.startedUtc != b.startedUtc) return a.startedUtc < b.startedUtc;
  return a.id < b.id;
}

}  // namespace

HistoryModel::HistoryModel(QObject* parent)
    : QAbstractTableModel(parent), now_([] { return QDateTime::currentDateTimeUtc(); }) {
  // Searches the empty index once, so matches_ starts as the empty result of a real search.
  filter_.refresh();
}

QStringList HistoryModel::widestTexts(int column) {
  const QLocale locale;
  QStringList texts;
  switch (column) {
    case NightColumn:
      // Month names differ in width; the 28th is in every month.
      for (int month = 1; month <= 12; ++month)
        texts << locale.toString(QDate(2026, month, 28), QLocale::ShortFormat);
      break;
    case TimeColumn:
      // Morning and evening, for the locales that tell them apart.
      for (int hour : {0, 10, 12, 22}) texts << locale.toString(QTime(hour, 58, 58), QLocale::ShortFormat);
      break;
    case PlayedColumn:
      // 99:59 is taken as the longest length shown.
      texts << playedText(qint64(99 * 60 + 59) * 1000);
      {
        HistoryRecord failed;
        failed.failed = true;
        texts << playedText(failed);
      }
      break;
    case KeyColumn:
      texts << keyText(-12) << keyText(12);
      break;
    default:
      break;
  }
  return texts;
}

// An export under way is finished first: its file is never left half made.
HistoryModel::~HistoryModel() { workers_.waitForDone(); }

// What the model shows, made ready in one piece: on a worker thread when
// the records come from the database.
struct HistoryModel::Prepared {
  std::vector<HistoryRecord> records;  // oldest first
  QHash<qint64, int> byId;
  HistoryTextIndex index;
};

HistoryModel::Prepared HistoryModel::prepare(std::vector<HistoryRecord> records) {
  Prepared p;
  p.records = std::move(records);
  // Read in order already, unless records came one by one meanwhile.
  if (!std::is_sorted(p.records.begin(), p.records.end(), earlier))
    std::stable_sort(p.records.begin(), p.records.end(), earlier);
  p.byId.reserve(qsizetype(p.records.size()));
  qsizetype characters = 0;
  // The 2 counts the two separators append adds per record. Case folding can lengthen a text, so
  // this is a reservation, not an exact size.
  for (const HistoryRecord& r : p.records) characters += r.table.size() + r.title.size() + 2;
  p.index.reserve(int(p.records.size()), characters);
  for (std::size_t i = 0; i < p.records.size(); ++i) {
    p.byId.insert(p.records[i].id, int(i));
    p.index.append(p.records[i].table, p.records[i].title);
  }
  return p;
}

void HistoryModel::install(Prepared prepared) {
  beginResetModel();
  records_ = std::move(prepared.records);
  byId_ = std::move(prepared.byId);
  index_ = std::move(prepared.index);
  // The filter searches the new index for the current text inside the reset, so the view never
  // sees records and matches that disagree.
  filter_.refresh();
  const bool wasLoaded = loaded_;
  loaded_ = true;
  endResetModel();
  if (!wasLoaded) Q_EMIT loadedChanged();
}

void HistoryModel::attach(HistoryStore& store) {
  // The connection is made before the read starts, so a record written during the read reaches
  // upsert and waits in early_.
  connect(&store, &HistoryStore::recorded, this, &HistoryModel::upsert);
  loading_ = true;
  store.loadRecords(this, [this](std::vector<HistoryRecord> records, QString error) {
    loadError_ = std::move(error);
    workers_.start([this, records = std::move(records)]() mutable {
      // A shared pointer lets the queued functor carry the prepared data without copying the
      // records.
      auto prepared = std::make_shared<Prepared>(prepare(std::move(records)));
      QMetaObject::invokeMethod(
          this,
          [this, prepared] {
            // Records told while the load ran are newer than those read.
            std::vector<HistoryRecord> told = std::move(records_);
            told.insert(told.end(), early_.begin(), early_.end());
            early_.clear();
            // loading_ is cleared before the replay, so the replayed records take effect instead
            // of going back into early_.
            loading_ = false;
            install(std::move(*prepared));
            for (const HistoryRecord& record : told) upsert(record);
          },
          Qt::QueuedConnection);
    });
  });
}

void HistoryModel::setRecords(std::vector<HistoryRecord> records) {
  // What came one by one is newer than what was read: it wins.
  QHash<qint64, std::size_t> at;
  at.reserve(qsizetype(records.size()));
  for (std::size_t i = 0; i < records.size(); ++i) at.insert(records[i].id, i);
  // Records already held, then those in early_, replace read ones with the same id; others are
  // appended. For example, read ids 1 and 2 with records_ holding a changed 2 and a new 3 give 1,
  // the changed 2 and 3, and prepare then sorts them.
  auto overlay = [&](const HistoryRecord& record) {
    const auto found = at.constFind(record.id);
    if (found != at.constEnd()) {
      records[*found] = record;
    } else {
      at.insert(record.id, records.size());
      records.push_back(record);
    }
  };
  for (const HistoryRecord& record : records_) overlay(record);
  for (const HistoryRecord& record : early_) overlay(record);
  early_.clear();
  install(prepare(std::move(records)));
}

void HistoryModel::upsert(const HistoryRecord& record) {
  if (loading_) {
    early_.push_back(record);
    return;
  }
  const auto found = byId_.constFind(record.id);
  if (found != byId_.constEnd()) {
    HistoryRecord& old = records_[std::size_t(*found)];
    // Table and title feed the index and the filter, and the start decides the order, so any
    // change to them needs a full rebuild; other fields are copied in place.
    if (old.table != record.table || old.title != record.title || old.startedUtc != record.startedUtc) {
      setRecords({record});  // rare: re-sorted and indexed anew
      return;
    }
    old = record;
    const int row = rowOf(*found);
    // A row of -1 means the record is filtered out: the matches are unchanged because its table
    // and title are, so no signal is needed.
    if (row >= 0) Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
    return;
  }
  if (!records_.empty() && earlier(record, records_.back())) {
    setRecords({record});  // older than the newest: its place is inside
    return;
  }
  const int at = int(records_.size());
  const bool shown = filter_.matches(record.table, record.title);
  // Positions are kept ascending and rows reversed, so the newest record shown is row 0.
  // beginInsertRows must come before any change to the data.
  if (shown) beginInsertRows(QModelIndex(), 0, 0);
  records_.push_back(record);
  byId_.insert(record.id, at);
  index_.append(record.table, record.title);
  filter_.appended(at, record.table, record.title);
  if (shown) endInsertRows();
}

void HistoryModel::setFilter(const QString& typed) {
  filterText_ = typed;
  // Raw text that normalizes to the same needle, such as "abc " after "abc", is remembered but
  // causes no reset.
  if (HistoryTextIndex::normalize(typed) == filter_.needle()) return;
  beginResetModel();
  filter_.setText(typed);
  endResetModel();
}

int HistoryModel::recordIndex(int row) const {
  const std::vector<int>& shown = filter_.matches();
  // With matches {2, 5, 9}, row 0 is record 9 and row 2 is record 2.
  return shown[shown.size() - 1 - std::size_t(row)];
}

int HistoryModel::rowOf(int recordIndex) const {
  const std::vector<int>& shown = filter_.matches();
  // The matches are ascending, so a binary search finds the record: record 5 in {2, 5, 9} sits at
  // position 1, two from the end, so its row is 1.
  const auto found = std::lower_bound(shown.begin(), shown.end(), recordIndex);
  if (found == shown.end() || *found != recordIndex) return -1;
  return int(shown.end() - found) - 1;
}

const HistoryRecord& HistoryModel::recordAt(int row) const { return records_[std::size_t(recordIndex(row))]; }

std::vector<HistoryRecord> HistoryModel::shownRecords() const {
  std::vector<HistoryRecord> shown;
  const std::vector<int>& matches = filter_.matches();
  shown.reserve(matches.size());
  // Walked backwards, so the copies come newest first, in row order.
  for (auto it = matches.rbegin(); it != matches.rend(); ++it) shown.push_back(records_[std::size_t(*it)]);
  return shown;
}

void HistoryModel::exportShown(const QString& filePath, std::function<void(const CsvWritten&)> done) {
  // The records are copied when the task is created, on the GUI thread, so the worker reads no
  // model state and later changes do not alter the export.
  workers_.start([this, filePath, done = std::move(done), records = shownRecords()] {
    const CsvWritten written = writeHistoryCsv(filePath, records);
    // done is queued to the model's thread, the GUI thread.
    QMetaObject::invokeMethod(this, [done, written] { done(written); }, Qt::QueuedConnection);
  });
}

int HistoryModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(filter_.matches().size());
}

int HistoryModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant HistoryModel::data(const QModelIndex& index, int role) const {
  // This guards against rows that are no longer shown after a reset.
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= ColumnCount) return {};
  const HistoryRecord& r = recordAt(index.row());
  switch (role) {
    case Qt::DisplayRole:
      switch (index.column()) {
        // Uses nightOf's default zone, while TonightRole compares against now_, the clock that can
        // be replaced.
        case NightColumn: return QLocale().toString(nightOf(r.startedUtc), QLocale::ShortFormat);
        case TimeColumn: return QLocale().toString(r.startedUtc.toLocalTime().time(), QLocale::ShortFormat);
        case TableColumn: return displayPath(r.table);
        case TitleColumn: return displayPath(r.title);
        case PlayedColumn: return playedText(r);
        case KeyColumn: return keyText(r.key);
      }
      return {};
    case Qt::ToolTipRole:
      // The path is stored as bytes and is decoded into display form for the tooltip.
      return displayPath(pathFromBytes(r.path));
    case Qt::TextAlignmentRole:
      if (index.column() == PlayedColumn || index.column() == KeyColumn)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
      return {};
    case RecordRole:
      return r.id;
    case TonightRole:
      return nightOf(r.startedUtc) == nightOf(now_());
  }
  return {};
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case NightColumn: return QStringLiteral("Night");
    case TimeColumn: return QStringLiteral("Time");
    case TableColumn: return QStringLiteral("Table");
    case TitleColumn: return QStringLiteral("Title");
    case PlayedColumn: return QStringLiteral("Played");
    case KeyColumn: return QStringLiteral("Key");
  }
  return {};
}

}  // namespace melvora::history
