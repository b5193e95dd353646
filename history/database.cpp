#include "history/database.h"

#include "common/pathcodec.h"
#include "history/sqlite.h"
#include "history/sqlitelibrary.h"
#include "platform/filerename.h"

#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

namespace melvora::history {

namespace {

constexpr int kBusyTimeoutMs = 5000;

// The schema's steps: step n takes a file from version n - 1 to n. A step,
// once released, never changes; a later change is a new step.
const char* const kSteps[] = {
    // 1: the songs played. Texts are stored as the program holds them
    // (common/pathcodec.h), so a title from a file name that is not UTF-8
    // comes back byte for byte; played_ms is NULL until the song ended.
    "CREATE TABLE history ("
    " id INTEGER PRIMARY KEY,"
    " table_name TEXT NOT NULL,"
    " title TEXT NOT NULL,"
    " path BLOB NOT NULL,"
    " started_ms INTEGER NOT NULL,"
    " played_ms INTEGER,"
    " key_semitones INTEGER NOT NULL DEFAULT 0 CHECK (key_semitones BETWEEN -6 AND 6));"
    "CREATE INDEX history_by_start ON history (started_ms);",
    // 2: loudness measured per song file, valid while size and mtime match.
    "CREATE TABLE loudness ("
    " path BLOB PRIMARY KEY NOT NULL,"
    " size INTEGER NOT NULL,"
    " mtime_ns INTEGER NOT NULL,"
    " integrated_lufs REAL NOT NULL,"
    " true_peak_dbtp REAL NOT NULL,"
    " measured_ms INTEGER NOT NULL) WITHOUT ROWID;",
    // 3: a song that was played and did not start (gone, unreadable, not a
    // song) is kept as such, not as one sung for 0:00.
    "ALTER TABLE history ADD COLUMN failed INTEGER NOT NULL DEFAULT 0 CHECK (failed IN (0, 1));",
};
static_assert(std::size(kSteps) == Database::kVersion);

// The tables each version has, with the columns the program reads.
struct TableShape {
  const char* name;
  int since;
  std::initializer_list<const char*> columns;
};
const TableShape kTables[] = {
    {"history", 1, {"id", "table_name", "title", "path", "started_ms", "played_ms", "key_semitones"}},
    {"history", 3, {"failed"}},
    {"loudness", 2, {"path", "size", "mtime_ns", "integrated_lufs", "true_peak_dbtp", "measured_ms"}},
};

// What an inspection of the file found.
struct Found {
  enum class Verdict { Ready, Newer, Damaged, Unavailable } verdict = Verdict::Unavailable;
  int version = 0;
  QString error;
};

Found fail(Found::Verdict verdict, int version, QString error) { return {verdict, version, std::move(error)}; }

// The verdict for an SQLite failure while the file is read.
Found failure(sql::Connection& db, int code, int version = 0) {
  const QString text = db.errorText();
  return fail(sql::isDamage(code) ? Found::Verdict::Damaged : Found::Verdict::Unavailable, version,
              text.isEmpty() ? sql::codeText(code) : text);
}

int applySettings(sql::Connection& db) {
  sqlite3_busy_timeout(db.handle(), kBusyTimeoutMs);
  return db.exec("PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;");
}

// The tables and columns of `version` are all there.
Found checkShape(sql::Connection& db, int version) {
  int code = SQLITE_OK;
  if (version == 0) {
    qint64 objects = 0;
    code = db.queryInt("SELECT count(*) FROM sqlite_schema", objects);
    if (code != SQLITE_OK) return failure(db, code);
    if (objects > 0) return fail(Found::Verdict::Damaged, 0, QStringLiteral("it holds tables of another program"));
    return {Found::Verdict::Ready, 0, {}};
  }
  sql::Statement columns = db.prepare("SELECT name FROM pragma_table_info(?1)", code);
  if (code != SQLITE_OK) return failure(db, code, version);
  for (const TableShape& table : kTables) {
    if (table.since > version) continue;
    columns.reset();
    columns.bindText(1, QByteArrayView(table.name));
    std::vector<QByteArray> names;
    while ((code = columns.step()) == SQLITE_ROW) names.push_back(columns.bytes(0));
    if (code != SQLITE_DONE) return failure(db, code, version);
    for (const char* column : table.columns) {
      if (std::find(names.begin(), names.end(), QByteArray(column)) == names.end())
        return fail(Found::Verdict::Damaged, version,
                    QStringLiteral("its table %1 lacks the column %2")
                        .arg(QLatin1StringView(table.name), QLatin1StringView(column)));
    }
  }
  return {Found::Verdict::Ready, version, {}};
}

// SQLite's quick integrity check: "" when it passes, else its first
// findings.
int quickCheck(sql::Connection& db, QString& problems) {
  int code = SQLITE_OK;
  sql::Statement check = db.prepare("PRAGMA quick_check(4)", code);
  if (code != SQLITE_OK) return code;
  QStringList found;
  while ((code = check.step()) == SQLITE_ROW) {
    QByteArray line = check.bytes(0);
    if (line == "ok") continue;
    // The first finding comes after a line that names the schema.
    if (line.startsWith("***")) line.remove(0, line.indexOf('\n') + 1);
    line = line.trimmed();
    found << (line.isEmpty() ? QStringLiteral("it fails its integrity check") : QString::fromUtf8(line));
  }
  if (code != SQLITE_DONE) return code;
  problems = found.join(QStringLiteral("; "));
  return SQLITE_OK;
}

// The file's version, integrity and tables, read as one snapshot.
Found readFile(sql::Connection& db, qint64& version, int& foundVersion) {
  int code = db.queryInt("PRAGMA user_version", version);
  if (code != SQLITE_OK) return failure(db, code);
  foundVersion = int(std::clamp<qint64>(version, 0, 1 << 30));
  if (version < 0) return fail(Found::Verdict::Damaged, 0, QStringLiteral("its version is not one of Melvora's"));
  if (version > Database::kVersion)
    return fail(Found::Verdict::Newer, foundVersion, QStringLiteral("it was written by a newer version"));

  QString problems;
  code = quickCheck(db, problems);
  if (code != SQLITE_OK) return failure(db, code, foundVersion);
  if (!problems.isEmpty()) return fail(Found::Verdict::Damaged, foundVersion, problems);
  return checkShape(db, foundVersion);
}

// Reads and checks the file and brings it to the current version. Nothing
// is written to a file that turns out newer or damaged.
Found inspect(sql::Connection& db, int& foundVersion) {
  sqlite3_busy_timeout(db.handle(), kBusyTimeoutMs);
  qint64 version = 0;
  // One read transaction: another copy creating the same fresh file may
  // commit its tables between reading the version and the tables, and a
  // version-0 file with tables would then be taken for another program's.
  int code = db.exec("BEGIN");
  if (code != SQLITE_OK) return failure(db, code);
  Found shape = readFile(db, version, foundVersion);
  db.exec("COMMIT");
  if (shape.verdict != Found::Verdict::Ready) return shape;

  QByteArray mode;
  code = db.queryText("PRAGMA journal_mode=WAL", mode);
  if (code != SQLITE_OK) return failure(db, code, foundVersion);
  code = applySettings(db);
  if (code != SQLITE_OK) return failure(db, code, foundVersion);
  if (version == Database::kVersion) return {Found::Verdict::Ready, foundVersion, {}};

  // Upgrade under the write lock, from the version found inside it: another
  // copy of the program may have upgraded the file meanwhile.
  code = db.exec("BEGIN IMMEDIATE");
  if (code != SQLITE_OK) return failure(db, code, foundVersion);
  auto rollback = [&](int failed) {
    Found found = failure(db, failed, foundVersion);
    db.exec("ROLLBACK");
    return found;
  };
  code = db.queryInt("PRAGMA user_version", version);
  if (code != SQLITE_OK) return rollback(code);
  if (version > Database::kVersion) {
    db.exec("ROLLBACK");
    return fail(Found::Verdict::Newer, int(version), QStringLiteral("it was written by a newer version"));
  }
  for (qint64 step = version + 1; step <= Database::kVersion; ++step) {
    code = db.exec(kSteps[step - 1]);
    if (code != SQLITE_OK) return rollback(code);
  }
  code = db.exec(QByteArray("PRAGMA user_version=" + QByteArray::number(Database::kVersion)).constData());
  if (code != SQLITE_OK) return rollback(code);
  code = db.exec("COMMIT");
  if (code != SQLITE_OK) return rollback(code);
  return {Found::Verdict::Ready, foundVersion, {}};
}

// Moves the file (and its write-ahead log) to the first free name of
// "<path>.<why>", "<path>.<why>-2", ...; "" and `error` set when it cannot.
QString setAside(const QString& path, const QString& why, QString& error) {
  PosixFileRenamer renamer;
  QString aside;
  for (int n = 1;; ++n) {
    aside = path + u'.' + why + (n > 1 ? u'-' + QString::number(n) : QString());
    const RenameResult moved = renamer.rename(path, aside);
    if (moved.ok()) break;
    // Gone already: another copy of the program set it aside first.
    if (moved.error == RenameError::SourceMissing) return path;
    if (moved.error != RenameError::TargetExists || n >= 1000) {
      error = moved.reason;
      return {};
    }
  }
  // The log holds commits not yet in the file: it goes along, or a fresh
  // file under the old name would take it up.
  for (const char* part : {"-wal", "-shm"}) {
    const QString from = path + QLatin1StringView(part);
    const RenameResult moved = renamer.rename(from, aside + QLatin1StringView(part));
    if (!moved.ok() && moved.error != RenameError::SourceMissing) {
      error = QStringLiteral("%1 cannot be moved: %2").arg(displayPath(from), moved.reason);
      return {};
    }
  }
  return aside;
}

}  // namespace

QString openMessage(const DatabaseOpened& opened) {
  const QString aside = displayPath(opened.setAsideAs);
  if (!opened.ready()) {
    if (opened.setAside != DatabaseOpened::SetAside::None && !opened.setAsideAs.isEmpty())
      return QStringLiteral("The history could not be read and was set aside as \"%1\", but a new one cannot be "
                            "started: %2. Songs played now are not kept.")
          .arg(aside, opened.error);
    return QStringLiteral("The history cannot be kept this time: %1. Songs played now are not kept.")
        .arg(opened.error);
  }
  switch (opened.setAside) {
    case DatabaseOpened::SetAside::Newer:
      return QStringLiteral("The history was written by a newer version of Melvora. It was set aside as \"%1\" "
                            "and a new history was started.")
          .arg(aside);
    case DatabaseOpened::SetAside::Damaged:
      return QStringLiteral("The history could not be read (%1). It was set aside as \"%2\" and a new history "
                            "was started.")
          .arg(opened.error, aside);
    case DatabaseOpened::SetAside::None:
      break;
  }
  return {};
}

Database::Database(QString path) : path_(std::move(path)) {}

Database::~Database() = default;

DatabaseOpened Database::open() {
  std::lock_guard lock(mutex_);
  if (!opened_) opened_ = openFile();
  return *opened_;
}

std::optional<DatabaseOpened> Database::opened() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

DatabaseOpened Database::openFile() {
  DatabaseOpened result;
  // Without SQLite there is no history this run, as without a data folder;
  // the file stays as it is for a later start.
  if (!loadSqliteLibrary()) {
    result.error = QStringLiteral("SQLite cannot be loaded (%1)").arg(sqliteLibraryError());
    return result;
  }
  const QByteArray file = pathToBytes(path_);
  // The data folder is made on first use; when it cannot be, SQLite's
  // open below says why.
  QDir().mkpath(QFileInfo(path_).absolutePath());
  // Twice at most: the file as found, then a fresh one after setting it aside.
  for (int attempt = 0; attempt < 2; ++attempt) {
    int code = SQLITE_OK;
    std::unique_ptr<sql::Connection> db = sql::Connection::open(file, true, code);
    if (!db || code != SQLITE_OK) {
      const QString text = db ? db->errorText() : sql::codeText(code);
      db.reset();
      if (!sql::isDamage(code) || attempt > 0) {
        result.outcome = DatabaseOpened::Outcome::Unavailable;
        result.error = text;
        return result;
      }
      // Not a database even to open: set aside below with no connection.
      result.setAside = DatabaseOpened::SetAside::Damaged;
      result.error = text;
    } else {
      int foundVersion = 0;
      const Found found = inspect(*db, foundVersion);
      if (attempt == 0) result.fromVersion = foundVersion;
      if (found.verdict == Found::Verdict::Ready) {
        connection_ = std::move(db);
        result.version = kVersion;
        if (result.setAside != DatabaseOpened::SetAside::None || foundVersion == 0)
          result.outcome = DatabaseOpened::Outcome::Created;
        else
          result.outcome =
              foundVersion < kVersion ? DatabaseOpened::Outcome::Upgraded : DatabaseOpened::Outcome::Opened;
        if (result.setAside == DatabaseOpened::SetAside::None) result.error.clear();
        return result;
      }
      if (found.verdict == Found::Verdict::Unavailable || attempt > 0) {
        result.outcome = DatabaseOpened::Outcome::Unavailable;
        result.error = found.error;
        return result;
      }
      result.setAside =
          found.verdict == Found::Verdict::Newer ? DatabaseOpened::SetAside::Newer : DatabaseOpened::SetAside::Damaged;
      result.error = found.error;
      // Closed with its log untouched, so the set-aside file is what was found.
      db->keepLogOnClose();
      db.reset();
    }
    QString moveError;
    result.setAsideAs = setAside(path_, result.setAside == DatabaseOpened::SetAside::Newer ? QStringLiteral("newer")
                                                                                           : QStringLiteral("broken"),
                                 moveError);
    if (result.setAsideAs.isEmpty()) {
      result.outcome = DatabaseOpened::Outcome::Unavailable;
      result.error = moveError;
      return result;
    }
    if (result.setAsideAs == path_) result.setAsideAs.clear();  // another copy moved it
  }
  return result;
}

std::unique_ptr<sql::Connection> Database::connect(QString* error) {
  const DatabaseOpened state = open();
  auto failWith = [&](const QString& text) -> std::unique_ptr<sql::Connection> {
    if (error) *error = text;
    return nullptr;
  };
  if (!state.ready()) return failWith(state.error);
  int code = SQLITE_OK;
  std::unique_ptr<sql::Connection> db = sql::Connection::open(pathToBytes(path_), false, code);
  if (!db || code != SQLITE_OK) return failWith(db ? db->errorText() : sql::codeText(code));
  code = applySettings(*db);
  if (code != SQLITE_OK) return failWith(db->errorText());
  return db;
}

std::optional<LoudnessRecord> Database::findLoudness(const QByteArray& path, qint64 size, qint64 mtimeNs) {
  std::lock_guard lock(mutex_);
  if (!opened_) opened_ = openFile();
  if (!connection_) return std::nullopt;
  int code = SQLITE_OK;
  sql::Statement find = connection_->prepare(
      "SELECT integrated_lufs, true_peak_dbtp, measured_ms FROM loudness WHERE path = ?1 AND size = ?2 AND "
      "mtime_ns = ?3",
      code);
  if (code != SQLITE_OK) return std::nullopt;
  find.bindBlob(1, path).bind(2, size).bind(3, mtimeNs);
  if (find.step() != SQLITE_ROW) return std::nullopt;
  // SQLite keeps an infinity; a NULL here would be a file edited by hand.
  if (find.isNull(0) || find.isNull(1)) return std::nullopt;
  return LoudnessRecord{find.real(0), find.real(1), QDateTime::fromMSecsSinceEpoch(find.int64(2), Qt::UTC)};
}

bool Database::storeLoudness(const QByteArray& path, qint64 size, qint64 mtimeNs, double integratedLufs,
                             double truePeakDbtp, const QDateTime& measuredUtc) {
  if (std::isnan(integratedLufs) || std::isnan(truePeakDbtp)) return false;
  std::lock_guard lock(mutex_);
  if (!opened_) opened_ = openFile();
  if (!connection_) return false;
  int code = SQLITE_OK;
  sql::Statement store = connection_->prepare(
      "INSERT OR REPLACE INTO loudness (path, size, mtime_ns, integrated_lufs, true_peak_dbtp, measured_ms) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
      code);
  if (code != SQLITE_OK) return false;
  const QDateTime when = measuredUtc.isValid() ? measuredUtc : QDateTime::currentDateTimeUtc();
  store.bindBlob(1, path).bind(2, size).bind(3, mtimeNs).bind(4, integratedLufs).bind(5, truePeakDbtp);
  store.bind(6, when.toMSecsSinceEpoch());
  return store.step() == SQLITE_DONE;
}

}  // namespace melvora::history
