#include "rows/rowstore.h"

#include "common/textrules.h"

#include <QHash>
#include <QList>
#include <QVarLengthArray>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace melvora {

// Rows live in one append-only byte arena made of large blocks (never moved,
// so growing the list never copies it and never doubles its peak). A row is
// a run of cells, one per column, each a varint header (value << 3 | kind)
// followed by the kind's data:
//   Empty          value 0
//   Latin1         value = length, then that many bytes
//   Utf16          value = length, then (after one pad byte if needed, so the
//                  units are aligned) that many code units
//   RowNumber      value 0
//   FolderPlusName value = the earlier column, then a varint folder id
//   SourceRow      value = a source slot, then a varint 0-based source row
// Every row starts at an even arena offset. Changed cells are rare and kept
// aside in a hash.
namespace {

constexpr unsigned kEmpty = unsigned(CellKind::Empty);
constexpr unsigned kLatin1 = unsigned(CellKind::Latin1);
constexpr unsigned kUtf16 = unsigned(CellKind::Utf16);
constexpr unsigned kRowNumber = unsigned(CellKind::RowNumber);
constexpr unsigned kFolderPlus = unsigned(CellKind::FolderPlusName);
constexpr unsigned kSourceRow = unsigned(CellKind::SourceRow);

constexpr std::size_t kBlockBytes = std::size_t(1) << 20;
constexpr int kIndexChunk = 8192;
constexpr int kOffsetBits = 40;

std::atomic<quint64> nextGeneration{1};

void putVarint(std::string& out, quint64 value) {
  while (value >= 0x80) {
    out.push_back(char(value & 0x7f) | char(0x80));
    value >>= 7;
  }
  out.push_back(char(value));
}

quint64 getVarint(const unsigned char*& p) {
  quint64 value = 0;
  int shift = 0;
  while (*p & 0x80) {
    value |= quint64(*p++ & 0x7f) << shift;
    shift += 7;
  }
  value |= quint64(*p++) << shift;
  return value;
}

bool isLatin1(QStringView text) {
  for (QChar c : text)
    if (c.unicode() > 0xff) return false;
  return true;
}

// Compaction step: a text equal to the row's own number needs no storage.
bool isOwnRowNumber(QStringView text, int number) {
  char digits[16];
  int n = 0;
  unsigned value = unsigned(number);
  do {
    digits[n++] = char('0' + value % 10);
    value /= 10;
  } while (value != 0);
  if (text.size() != n) return false;
  for (int i = 0; i < n; ++i)
    if (text[i].unicode() != char16_t(digits[n - 1 - i])) return false;
  return true;
}

// Compaction step: the earlier column (from 1) whose non-empty text ends
// `text` right after a "/", with the length of the folder part before it;
// 0 when there is none.
int sharedFolderName(const QStringView* texts, int column, qsizetype& folderLength) {
  const QStringView text = texts[column];
  for (int k = 1; k < column; ++k) {
    const QStringView name = texts[k];
    folderLength = text.size() - name.size();
    if (name.isEmpty() || folderLength <= 0 || text[folderLength - 1] != u'/' || !text.endsWith(name)) continue;
    return k;
  }
  return 0;
}

// Compaction step: the plain form of a text, Empty, Latin1 or Utf16.
void putPlainText(std::string& out, QStringView text) {
  if (text.isEmpty()) {
    putVarint(out, kEmpty);
  } else if (isLatin1(text)) {
    putVarint(out, (quint64(text.size()) << 3) | kLatin1);
    for (QChar c : text) out.push_back(char(c.unicode()));
  } else {
    putVarint(out, (quint64(text.size()) << 3) | kUtf16);
    if (out.size() & 1) out.push_back('\0');
    out.append(reinterpret_cast<const char*>(text.utf16()), std::size_t(text.size()) * 2);
  }
}

// Copy step: a row-number cell of source row `fromRow` copied into row
// `number` stays a RowNumber only where both numbers read the same.
void putCopiedRowNumber(std::string& out, int fromRow, int number) {
  const QString text = QString::number(fromRow);
  if (isOwnRowNumber(text, number))
    putVarint(out, kRowNumber);
  else
    putPlainText(out, text);
}

// Copy step: a path built on a name that the copy trims is stored as its
// full plain text, so it keeps the spaces the name loses.
void putExpandedPath(std::string& out, const QString& path) { putPlainText(out, path); }

quint64 cellKey(int row, int column) { return (quint64(quint32(row)) << 32) | quint32(column); }

// A decoded cell header.
struct Cell {
  unsigned kind = kEmpty;
  const unsigned char* data = nullptr;
  qsizetype size = 0;
  int refColumn = 0;  // FolderPlusName: the name's column; SourceRow: the source slot
  quint32 folder = 0;  // FolderPlusName: the folder id; SourceRow: the 0-based source row
};

bool plainEndsWithSpace(const Cell& cell) {
  if (cell.kind == kLatin1) return cell.data[cell.size - 1] == ' ';
  if (cell.kind == kUtf16) {
    char16_t last;
    std::memcpy(&last, cell.data + 2 * (cell.size - 1), 2);
    return last == u' ';
  }
  return false;
}

struct FolderTable {
  std::vector<QString> names;
  QHash<QString, quint32> ids;
  quint32 last = UINT32_MAX;

  quint32 id(QStringView folder) {
    if (last != UINT32_MAX && names[last] == folder) return last;
    QString key = folder.toString();
    auto it = ids.constFind(key);
    if (it != ids.constEnd()) return last = it.value();
    const auto id = quint32(names.size());
    names.push_back(key);
    ids.insert(key, id);
    return last = id;
  }
};

}  // namespace

struct RowStore::Storage {
  std::vector<std::unique_ptr<unsigned char[]>> blocks;
  std::vector<std::size_t> blockUsed;
  std::vector<std::unique_ptr<quint64[]>> index;  // row -> block << 40 | offset
  int rows = 0;

  // Append-only, so a store copying rows from another may share its table:
  // the ids stay valid for both, whoever adds to it.
  std::shared_ptr<FolderTable> folders = std::make_shared<FolderTable>();

  QHash<quint64, QString> changed;

  quint64 generation = nextGeneration++;
  std::vector<std::shared_ptr<const Storage>> sources;
  // Folder ids of the last store copied from, translated to ours.
  const FolderTable* copySourceTable = nullptr;
  std::shared_ptr<FolderTable> copySourceKeep;  // keeps the address above unique
  std::vector<quint32> copyFolderMap;

  std::string scratch;

  const unsigned char* rowData(int row0) const {
    const quint64 at = index[std::size_t(row0) / kIndexChunk][std::size_t(row0) % kIndexChunk];
    return blocks[std::size_t(at >> kOffsetBits)].get() + (at & ((quint64(1) << kOffsetBits) - 1));
  }

  void append(const std::string& blob) { append(blob.data(), blob.size()); }

  void append(const char* data, std::size_t length) {
    std::size_t size = (length + 1) & ~std::size_t(1);
    if (blocks.empty() || blockUsed.back() + size > kBlockBytes) {
      const std::size_t capacity = size > kBlockBytes ? size : kBlockBytes;
      blocks.push_back(std::make_unique_for_overwrite<unsigned char[]>(capacity));
      blockUsed.push_back(0);
    }
    const std::size_t block = blocks.size() - 1;
    const std::size_t offset = blockUsed.back();
    std::memcpy(blocks.back().get() + offset, data, length);
    blockUsed.back() += size;
    if (std::size_t(rows) / kIndexChunk >= index.size())
      index.push_back(std::make_unique_for_overwrite<quint64[]>(kIndexChunk));
    index[std::size_t(rows) / kIndexChunk][std::size_t(rows) % kIndexChunk] =
        (quint64(block) << kOffsetBits) | offset;
    ++rows;
  }

  quint32 folderId(QStringView folder) { return folders->id(folder); }

  // Slot of `source` among the stores pointed at, added when new.
  std::size_t sourceSlot(const std::shared_ptr<Storage>& source) {
    std::size_t slot = 0;
    while (slot < sources.size() && sources[slot].get() != source.get()) ++slot;
    if (slot == sources.size()) sources.push_back(source);
    return slot;
  }

  bool pointsAt(const Storage* other) const {
    for (const auto& source : sources)
      if (source.get() == other) return true;
    return false;
  }

  // Cell `column` of a row whose data starts at `row`.
  static Cell cellAt(const unsigned char* row, int column) {
    const unsigned char* p = row;
    Cell cell;
    for (int c = 0; c <= column; ++c) {
      const quint64 header = getVarint(p);
      cell = Cell{unsigned(header & 7), nullptr, 0, 0, 0};
      const auto value = header >> 3;
      switch (cell.kind) {
        case kLatin1:
          cell.data = p;
          cell.size = qsizetype(value);
          p += value;
          break;
        case kUtf16:
          if ((p - row) & 1) ++p;
          cell.data = p;
          cell.size = qsizetype(value);
          p += 2 * value;
          break;
        case kFolderPlus:
        case kSourceRow:
          cell.refColumn = int(value);
          cell.folder = quint32(getVarint(p));
          break;
        default:
          break;
      }
    }
    return cell;
  }

  // The store and row that really hold a cell, following SourceRow cells;
  // false when a changed text of some store on the way stands for the cell.
  bool locate(int& row0, int column, const Storage*& owner, QString* changedText) const {
    owner = this;
    for (;;) {
      if (!owner->changed.isEmpty()) {
        auto it = owner->changed.constFind(cellKey(row0 + 1, column));
        if (it != owner->changed.constEnd()) {
          if (changedText) *changedText = it.value();
          return false;
        }
      }
      if (column < 1) return true;
      const Cell first = cellAt(owner->rowData(row0), 1);
      if (first.kind != kSourceRow) return true;
      row0 = int(first.folder);
      owner = owner->sources[std::size_t(first.refColumn)].get();
    }
  }

  QString text(int row0, int column) const {
    const Storage* owner = nullptr;
    QString changedText;
    if (!locate(row0, column, owner, &changedText)) return changedText;
    return owner->cellText(row0, column);
  }

  // The text of a cell as stored here (derived cells build on stored texts).
  QString cellText(int row0, int column) const {
    const Cell cell = cellAt(rowData(row0), column);
    switch (cell.kind) {
      case kLatin1:
        return QString::fromLatin1(reinterpret_cast<const char*>(cell.data), cell.size);
      case kUtf16:
        return QString(reinterpret_cast<const QChar*>(cell.data), cell.size);
      case kRowNumber:
        return QString::number(row0 + 1);
      case kFolderPlus:
        return folders->names[cell.folder] + cellText(row0, cell.refColumn);
      default:
        return QString();
    }
  }

  std::shared_ptr<Storage> clone() const {
    auto copy = std::make_shared<Storage>();
    for (std::size_t b = 0; b < blocks.size(); ++b) {
      const std::size_t capacity = std::max(blockUsed[b], kBlockBytes);
      copy->blocks.push_back(std::make_unique_for_overwrite<unsigned char[]>(capacity));
      std::memcpy(copy->blocks.back().get(), blocks[b].get(), blockUsed[b]);
    }
    copy->blockUsed = blockUsed;
    for (const auto& chunk : index) {
      copy->index.push_back(std::make_unique_for_overwrite<quint64[]>(kIndexChunk));
      std::memcpy(copy->index.back().get(), chunk.get(), kIndexChunk * sizeof(quint64));
    }
    copy->rows = rows;
    copy->folders = folders;
    copy->changed = changed;
    copy->sources = sources;
    return copy;
  }
};

RowStore::RowStore(int columnCount) : columnCount_(columnCount), storage_(std::make_shared<Storage>()) {}

RowStore::~RowStore() = default;

int RowStore::count() const { return storage_->rows; }

bool RowStore::inRange(int row, int column) const {
  return row >= 1 && row <= count() && column >= 0 && column < columnCount_;
}

bool RowStore::sameShapeAs(const RowStore& from) const {
  return &from != this && from.columnCount_ == columnCount_ && columnCount_ >= 2;
}

int RowStore::append(std::initializer_list<QStringView> cells) {
  Storage& s = *storage_;
  if (s.rows == INT_MAX) return 0;
  const int number = s.rows + 1;
  QVarLengthArray<QStringView, 8> texts(columnCount_, QStringView());
  qsizetype i = 0;
  for (QStringView cell : cells) {
    if (i >= texts.size()) break;
    texts[i++] = cell;
  }

  std::string& blob = s.scratch;
  blob.clear();
  for (int c = 0; c < columnCount_; ++c) {
    const QStringView text = texts[c];
    qsizetype folderLength = 0;
    if (text.isEmpty()) {
      putVarint(blob, kEmpty);
    } else if (isOwnRowNumber(text, number)) {
      putVarint(blob, kRowNumber);
    } else if (const int nameColumn = sharedFolderName(texts.constData(), c, folderLength)) {
      putVarint(blob, (quint64(nameColumn) << 3) | kFolderPlus);
      putVarint(blob, s.folderId(text.left(folderLength)));
    } else {
      putPlainText(blob, text);
    }
  }
  s.append(blob);
  return number;
}

int RowStore::appendNumberedCopy(const RowStore& from, int fromRow, bool trimName) {
  Storage& s = *storage_;
  const Storage& src = *from.storage_;
  if (fromRow < 1 || fromRow > src.rows || s.rows == INT_MAX) return 0;
  const bool sameShape = sameShapeAs(from);
  if (sameShape && !trimName && !src.pointsAt(&s)) {
    // Point at the source row instead of copying its texts.
    const std::size_t slot = s.sourceSlot(from.storage_);
    const int number = s.rows + 1;
    std::string& blob = s.scratch;
    blob.clear();
    putVarint(blob, kRowNumber);
    putVarint(blob, (quint64(slot) << 3) | kSourceRow);
    putVarint(blob, quint64(fromRow - 1));
    s.append(blob);
    return number;
  }
  if (!sameShape || !src.changed.isEmpty() || Storage::cellAt(src.rowData(fromRow - 1), 1).kind == kSourceRow) {
    // Copied as texts, compacted as any appended row.
    QList<QString> texts(columnCount_);
    for (int c = 1; c < columnCount_; ++c) {
      texts[c] = from.text(fromRow, c);
      if (trimName && c == 1) texts[c] = rtrimSpaces(texts[c]);
    }
    texts[0] = QString::number(s.rows + 1);
    switch (columnCount_) {
      case 1: return append({texts[0]});
      case 2: return append({texts[0], texts[1]});
      case 3: return append({texts[0], texts[1], texts[2]});
      case 4: return append({texts[0], texts[1], texts[2], texts[3]});
      default: break;
    }
    const int row = append({texts[0]});
    for (int c = 1; c < columnCount_; ++c) setText(row, c, texts[c]);
    return row;
  }

  // Copied cell by cell. A fresh store takes over the source's folders, so
  // ids copy as they are.
  if (s.folders != src.folders && s.folders->names.empty()) s.folders = src.folders;
  const bool sameFolders = s.folders == src.folders;
  if (!sameFolders && s.copySourceTable != src.folders.get()) {
    s.copySourceTable = src.folders.get();
    s.copySourceKeep = src.folders;
    s.copyFolderMap.clear();
  }
  const int number = s.rows + 1;
  const unsigned char* row = src.rowData(fromRow - 1);

  std::string& blob = s.scratch;
  blob.clear();
  if (columnCount_ > 0) putVarint(blob, kRowNumber);
  for (int c = 1; c < columnCount_; ++c) {
    const Cell cell = Storage::cellAt(row, c);
    switch (cell.kind) {
      case kLatin1:
      case kUtf16:
        if (trimName && c == 1 && plainEndsWithSpace(cell)) {
          putPlainText(blob, rtrimSpaces(src.cellText(fromRow - 1, c)));
        } else if (cell.kind == kLatin1) {
          putVarint(blob, (quint64(cell.size) << 3) | kLatin1);
          blob.append(reinterpret_cast<const char*>(cell.data), std::size_t(cell.size));
        } else {
          putVarint(blob, (quint64(cell.size) << 3) | kUtf16);
          if (blob.size() & 1) blob.push_back('\0');
          blob.append(reinterpret_cast<const char*>(cell.data), std::size_t(cell.size) * 2);
        }
        break;
      case kRowNumber:
        putCopiedRowNumber(blob, fromRow, number);
        break;
      case kFolderPlus: {
        const Cell name = Storage::cellAt(row, cell.refColumn);
        if (trimName && cell.refColumn == 1 &&
            (name.kind != kLatin1 && name.kind != kUtf16 ? true : plainEndsWithSpace(name))) {
          putExpandedPath(blob, src.cellText(fromRow - 1, c));
          break;
        }
        quint32 folder = cell.folder;
        if (!sameFolders) {
          if (s.copyFolderMap.size() <= folder) s.copyFolderMap.resize(src.folders->names.size(), UINT32_MAX);
          quint32& mapped = s.copyFolderMap[folder];
          if (mapped == UINT32_MAX) mapped = s.folderId(src.folders->names[folder]);
          folder = mapped;
        }
        putVarint(blob, (quint64(cell.refColumn) << 3) | kFolderPlus);
        putVarint(blob, folder);
        break;
      }
      default:
        putVarint(blob, kEmpty);
        break;
    }
  }
  s.append(blob);
  return number;
}

void RowStore::appendNumberedCopies(const RowStore& from, const int* fromRows, std::size_t count) {
  Storage& s = *storage_;
  const Storage& src = *from.storage_;
  if (!sameShapeAs(from) || src.pointsAt(&s) || count == 0) {
    for (std::size_t i = 0; i < count; ++i) appendNumberedCopy(from, fromRows[i], false);
    return;
  }
  const std::size_t slot = s.sourceSlot(from.storage_);
  // Each row: a row number, a source-row cell and the varint source row.
  std::string header;
  putVarint(header, kRowNumber);
  putVarint(header, (quint64(slot) << 3) | kSourceRow);
  for (std::size_t i = 0; i < count; ++i) {
    const int fromRow = fromRows[i];
    if (fromRow < 1 || fromRow > src.rows || s.rows == INT_MAX) continue;
    char row[16];
    std::size_t size = header.size();
    std::memcpy(row, header.data(), size);
    auto value = quint64(fromRow - 1);
    while (value >= 0x80) {
      row[size++] = char((value & 0x7f) | 0x80);
      value >>= 7;
    }
    row[size++] = char(value);
    s.append(row, size);
  }
}

void RowStore::setText(int row, int column, QStringView text) {
  if (!inRange(row, column)) return;
  // Stores pointing at these rows keep the texts they were given.
  if (storage_.use_count() > 1) storage_ = storage_->clone();
  storage_->changed.insert(cellKey(row, column), text.toString());
  storage_->generation = nextGeneration++;
}

QString RowStore::text(int row, int column) const {
  if (!inRange(row, column)) return QString();
  return storage_->text(row - 1, column);
}

void RowStore::clear() { storage_ = std::make_shared<Storage>(); }

CellKind RowStore::kind(int row, int column) const {
  if (!inRange(row, column)) return CellKind::Empty;
  const unsigned char* data = storage_->rowData(row - 1);
  // A pointing row holds no cells after its SourceRow.
  if (column >= 1 && Storage::cellAt(data, 1).kind == kSourceRow) return CellKind::SourceRow;
  return CellKind(Storage::cellAt(data, column).kind);
}

bool RowStore::textView(int row, int column, TextView& view) const {
  if (!inRange(row, column)) return false;
  const Storage* owner = nullptr;
  int row0 = row - 1;
  if (!storage_->locate(row0, column, owner, nullptr)) return false;
  const Cell cell = Storage::cellAt(owner->rowData(row0), column);
  switch (cell.kind) {
    case kEmpty:
      view = TextView{cell.data, 0, true};
      return true;
    case kLatin1:
      view = TextView{cell.data, cell.size, true};
      return true;
    case kUtf16:
      view = TextView{cell.data, cell.size, false};
      return true;
    default:
      return false;
  }
}

quint32 RowStore::addFolder(QStringView folderPath) {
  // A search registers each folder once, so the lookup table is not worth
  // its cost here; a repeated search only repeats the folder texts.
  FolderTable& table = *storage_->folders;
  if (table.last != UINT32_MAX && table.names[table.last] == folderPath) return table.last;
  table.names.push_back(folderPath.toString());
  return table.last = quint32(table.names.size() - 1);
}

int RowStore::appendFileRow(quint32 folder, QLatin1StringView name) {
  Storage& s = *storage_;
  if (folder >= s.folders->names.size() || s.rows == INT_MAX) return 0;
  if (columnCount_ < 3) {
    const QString path = s.folders->names[folder] + name;
    return append({QString::number(s.rows + 1), QString(name), path});
  }
  std::string& blob = s.scratch;
  blob.clear();
  putVarint(blob, kRowNumber);
  if (name.isEmpty()) {
    putVarint(blob, kEmpty);
  } else {
    putVarint(blob, (quint64(name.size()) << 3) | kLatin1);
    blob.append(name.data(), std::size_t(name.size()));
  }
  putVarint(blob, (quint64(1) << 3) | kFolderPlus);
  putVarint(blob, folder);
  for (int c = 3; c < columnCount_; ++c) putVarint(blob, kEmpty);
  const int number = s.rows + 1;
  s.append(blob);
  return number;
}

int RowStore::appendFileRow(quint32 folder, QStringView name) {
  Storage& s = *storage_;
  if (folder >= s.folders->names.size() || s.rows == INT_MAX) return 0;
  QString path = s.folders->names[folder];
  path.append(name);
  return append({QString::number(s.rows + 1), name, path});
}

bool RowStore::endsWithSpace(int row, int column) const {
  if (!inRange(row, column)) return false;
  const Storage* owner = nullptr;
  int row0 = row - 1;
  QString changedText;
  if (!storage_->locate(row0, column, owner, &changedText)) return changedText.endsWith(u' ');
  for (;;) {
    const Cell cell = Storage::cellAt(owner->rowData(row0), column);
    switch (cell.kind) {
      case kLatin1:
      case kUtf16:
        return plainEndsWithSpace(cell);
      case kFolderPlus: {
        const Cell name = Storage::cellAt(owner->rowData(row0), cell.refColumn);
        if (name.kind == kEmpty) return owner->folders->names[cell.folder].endsWith(u' ');
        column = cell.refColumn;
        continue;
      }
      default:
        return false;  // empty or a row number
    }
  }
}

quint64 RowStore::contentGeneration() const { return storage_->generation; }

std::size_t RowStore::storageBytes() const {
  const Storage& s = *storage_;
  std::size_t bytes = s.index.size() * kIndexChunk * sizeof(quint64);
  for (std::size_t used : s.blockUsed) bytes += used;
  for (const QString& folder : s.folders->names) bytes += sizeof(QString) + std::size_t(folder.capacity()) * 2;
  for (const QString& text : s.changed) bytes += sizeof(QString) + std::size_t(text.capacity()) * 2;
  return bytes;
}

}  // namespace melvora
