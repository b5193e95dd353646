// The History window's rules and model: nights around midnight and noon,
// the filter against a plain reference as the operator types, the model
// newest first with live updates (checked by Qt's model tester), and the
// CSV export read back with libcsv's parser.
#include "common/pathcodec.h"
#include "history/database.h"
#include "history/historycsv.h"
#include "history/historyfilter.h"
#include "history/historymodel.h"
#include "history/historystore.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

#include <csv.h>

#include <gtest/gtest.h>

namespace melvora::history {
namespace {

// Builds the instant a wall clock in the given zone shows and turns it into UTC, so each case is
// written as a local reading while nightOf receives a UTC instant and has to map it back into the
// zone itself.
QDateTime at(const QTimeZone& zone, int y, int m, int d, int h, int min, int s = 0) {
  return QDateTime(QDate(y, m, d), QTime(h, min, s), zone).toUTC();
}

// A night runs from noon to the next noon and carries the date of the noon it starts on. Traced:
// 13 Dec 11:59:59 gives 12 Dec, 13 Dec 12:00 gives 13 Dec, and 12 Dec 09:00 gives 11 Dec. On 25
// Oct 02:30 happens twice in Berlin, and both readings lie before noon, so the expected night is
// 24 Oct whichever one Qt picks.
TEST(Nights, ASongBeforeNoonBelongsToTheNightBefore) {
  const QTimeZone berlin("Europe/Berlin");
  // Without the zone database the zone is invalid, and every case below would fail for a reason
  // unrelated to nightOf.
  ASSERT_TRUE(berlin.isValid());
  const QDate sat(2026, 12, 12);
  struct Case {
    const char* name;
    QDateTime started;
    QDate night;
  };
  const Case cases[] = {
      {"evening", at(berlin, 2026, 12, 12, 21, 0), sat},
      {"a second before midnight", at(berlin, 2026, 12, 12, 23, 59, 59), sat},
      {"midnight", at(berlin, 2026, 12, 13, 0, 0), sat},
      {"two in the morning", at(berlin, 2026, 12, 13, 2, 0), sat},
      {"a second before noon", at(berlin, 2026, 12, 13, 11, 59, 59), sat},
      {"noon starts the next night", at(berlin, 2026, 12, 13, 12, 0), sat.addDays(1)},
      {"noon of the same day", at(berlin, 2026, 12, 12, 12, 0), sat},
      {"a morning before it", at(berlin, 2026, 12, 12, 9, 0), sat.addDays(-1)},
      {"the clocks go forward that night", at(berlin, 2026, 3, 29, 3, 30), QDate(2026, 3, 28)},
      {"the clocks go back that night", at(berlin, 2026, 10, 25, 2, 30), QDate(2026, 10, 24)},
      {"a new year's night", at(berlin, 2027, 1, 1, 1, 0), QDate(2026, 12, 31)},
  };
  for (const Case& c : cases) EXPECT_EQ(nightOf(c.started, berlin), c.night) << c.name;
  // 23:30 UTC is already the next morning in Tokyo, still the evening in New York.
  const QDateTime late = at(QTimeZone::utc(), 2026, 12, 12, 23, 30);
  // 23:30 UTC on 12 Dec is 08:30 on 13 Dec in Tokyo (UTC+9), which is before noon, so the night is
  // the 12th. In New York (UTC−5) it is 18:30 on the 12th, after noon, so the night is also the
  // 12th.
  EXPECT_EQ(nightOf(late, QTimeZone("Asia/Tokyo")), sat);
  EXPECT_EQ(nightOf(late, QTimeZone("America/New_York")), sat);
  // 03:30 UTC on 13 Dec is 12:30 in Tokyo, just past noon, so the next night has begun.
  EXPECT_EQ(nightOf(at(QTimeZone::utc(), 2026, 12, 13, 3, 30), QTimeZone("Asia/Tokyo")), sat.addDays(1));
}

// An unset length gives an empty text. Milliseconds are truncated, not rounded: 205 999 ms is 205
// s, shown as 3:25. An hour adds a leading field: 3 723 000 ms is 1 h 2 min 3 s. Keys above zero
// carry '+', zero carries no sign, and a negative key uses the minus sign U+2212 rather than an
// ASCII hyphen.
TEST(Texts, LengthsAndKeysReadAsOnTheScreen) {
  EXPECT_EQ(playedText(std::nullopt), QString());
  EXPECT_EQ(playedText(0), QStringLiteral("0:00"));
  EXPECT_EQ(playedText(205'999), QStringLiteral("3:25"));
  EXPECT_EQ(playedText(3'723'000), QStringLiteral("1:02:03"));
  EXPECT_EQ(keyText(0), QStringLiteral("0"));
  EXPECT_EQ(keyText(2), QStringLiteral("+2"));
  EXPECT_EQ(keyText(-3), QString(QChar(0x2212)) + u'3');
}

// --- The filter ---

const char* const kWords[] = {"love", "Me", "tender", "BOHEMIAN", "rhapsody", "Straße", "ÄRGER", "don't",
                              "stop", "believin'", "Sweet", "Caroline", "total", "eclipse", "of", "the", "heart"};

// About two records in three get a table "Table 0" to "Table 39" and the rest get "Booth Ä", so
// folded letters show up often. Titles have 2 to 5 words from kWords joined by single spaces. Ids
// count from 1 and starts are ten minutes apart.
HistoryRecord makeRecord(QRandomGenerator& random, int i) {
  HistoryRecord r;
  r.id = i + 1;
  r.table = random.bounded(3) ? QStringLiteral("Table %1").arg(random.bounded(40)) : QStringLiteral("Booth Ä");
  for (int w = 0, n = 2 + int(random.bounded(4)); w < n; ++w)
    r.title += (w ? QStringLiteral(" ") : QString()) + QString::fromUtf8(kWords[random.bounded(int(std::size(kWords)))]);
  r.path = "/songs/" + QByteArray::number(i) + ".mp4";
  r.startedUtc = QDateTime(QDate(2026, 1, 1), QTime(20, 0), QTimeZone::utc()).addSecs(600LL * i);
  r.playedMs = 180'000;
  return r;
}

// Whether a record shows for a typed text, written plainly.
bool referenceMatch(const HistoryRecord& r, const QString& typed) {
  // Case folding (not just lower-casing) makes "Straße" and "ÄRGER" comparable to what is typed.
  // The table and the title are searched one at a time, and an empty or all-space text matches
  // every record.
  const QString needle = typed.trimmed().toCaseFolded();
  return needle.isEmpty() || r.table.toCaseFolded().contains(needle) || r.title.toCaseFolded().contains(needle);
}

TEST(Filter, EveryKeystrokeFindsWhatAPlainSearchFinds) {
  // A fixed seed makes the 3000 records identical on each run, so a failing step can be
  // reproduced.
  QRandomGenerator random(7);
  std::vector<HistoryRecord> records;
  HistoryTextIndex index;
  // Records and the index are filled in the same order, so a position in the index is a position
  // in records, which is what setText is compared against.
  for (int i = 0; i < 3000; ++i) {
    records.push_back(makeRecord(random, i));
    index.append(records.back().table, records.back().title);
  }
  HistoryFilter filter(index);
  filter.refresh();
  // Typing on, typing back, retyping, jumping to other words, case and
  // spaces around, letters that fold (Ä, ß), a text found nowhere.
  const QStringList steps = {
      QStringLiteral("l"), QStringLiteral("lo"), QStringLiteral("lov"), QStringLiteral("love "),
      QStringLiteral("love m"), QStringLiteral("LOVE ME"), QStringLiteral("love me t"), QStringLiteral("love me"),
      QStringLiteral("love"), QStringLiteral(""), QStringLiteral("  table 1"), QStringLiteral("table 12"),
      QStringLiteral("table 3"), QStringLiteral("ä"), QStringLiteral("Ärger"), QStringLiteral("straße"),
      QStringLiteral("e"), QStringLiteral("'"), QStringLiteral("x"), QStringLiteral("xyz"), QStringLiteral("the heart"),
      QStringLiteral("booth"), QStringLiteral("h\nt"),
  };
  // The expected result is every matching record position in ascending order, found by brute
  // force, so setText must return the same set in the same order.
  auto expectSame = [&](const QString& typed) {
    SCOPED_TRACE(typed.toStdString());
    std::vector<int> expected;
    for (int i = 0; i < int(records.size()); ++i)
      if (referenceMatch(records[std::size_t(i)], typed)) expected.push_back(i);
    EXPECT_EQ(filter.setText(typed), expected);
  };
  for (const QString& typed : steps) expectSame(typed);
  // Records written while a text is typed count for it and for the texts
  // typed a moment before, when the operator takes letters back.
  expectSame(QStringLiteral("love me"));
  // These 300 records reach the filter only through appended, each with its position, while "love
  // me" is the current text.
  for (int i = 0; i < 300; ++i) {
    records.push_back(makeRecord(random, int(records.size())));
    index.append(records.back().table, records.back().title);
    filter.appended(int(records.size()) - 1, records.back().table, records.back().title);
  }
  // Stepping back through shorter prefixes of "love me", then to an unrelated text and back again,
  // checks that the 300 new records are included in the results for every one of these texts.
  for (const char* typed : {"love m", "love", "lo", "l", "", "table 12", "love me"}) expectSame(QString::fromUtf8(typed));
  // A text never spans the table and the title.
  HistoryTextIndex small;
  small.append(u"Table 1", u"Alpha");
  HistoryFilter across(small);
  // Both the spaced and the joined form fail, so the table and title are never searched as one
  // string, with or without a separator.
  EXPECT_TRUE(across.setText(u"1 alpha").empty());
  EXPECT_TRUE(across.setText(u"1alpha").empty());
}

// --- The model ---

HistoryRecord record(qint64 id, int minute, const QString& table, const QString& title) {
  HistoryRecord r;
  r.id = id;
  r.table = table;
  r.title = title;
  r.path = "/songs/" + QByteArray::number(id);
  r.startedUtc = QDateTime(QDate(2026, 12, 12), QTime(20, 0), QTimeZone::utc()).addSecs(60LL * minute);
  return r;
}

// Records are handed over in the order ids 1, 3, 2 (minutes 0, 20, 10), so a newest-first result
// shows real sorting and not the input order. Members are destroyed in reverse order, so the
// tester, which aborts on any model inconsistency including during SetUp, goes away before the
// model does.
class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    model.setRecords({record(1, 0, QStringLiteral("Table 1"), QStringLiteral("Alpha")),
                      record(3, 20, QStringLiteral("Booth A"), QStringLiteral("Charlie")),
                      record(2, 10, QStringLiteral("Table 2"), QStringLiteral("Bravo Alpha"))});
  }
  // Reads the display text of column c from every row the model shows, top to bottom.
  QStringList column(int c) const {
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row) texts << model.index(row, c).data().toString();
    return texts;
  }
  HistoryModel model;
  QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(ModelTest, NewestFirstWithItsColumns) {
  EXPECT_EQ(model.columnCount(), 6);
  EXPECT_EQ(model.headerData(HistoryModel::TitleColumn, Qt::Horizontal, Qt::DisplayRole).toString(),
            QStringLiteral("Title"));
  EXPECT_EQ(column(HistoryModel::TitleColumn),
            (QStringList{QStringLiteral("Charlie"), QStringLiteral("Bravo Alpha"), QStringLiteral("Alpha")}));
  EXPECT_EQ(model.index(0, HistoryModel::KeyColumn).data().toString(), QStringLiteral("0"));
  EXPECT_EQ(model.index(0, HistoryModel::PlayedColumn).data().toString(), QString()) << "still playing";
  // RecordRole is read from column 0 and yields the record id, here 3 for the newest record
  // ("Charlie", minute 20).
  EXPECT_EQ(model.index(0, 0).data(HistoryModel::RecordRole).toLongLong(), 3);
  EXPECT_EQ(model.index(0, HistoryModel::TitleColumn).data(Qt::ToolTipRole).toString(), QStringLiteral("/songs/3"));
  const QDateTime started = model.recordAt(0).startedUtc;
  // The expected texts use the same default QLocale as the model, so the check does not depend on
  // the machine's locale or zone.
  EXPECT_EQ(model.index(0, HistoryModel::TimeColumn).data().toString(),
            QLocale().toString(started.toLocalTime().time(), QLocale::ShortFormat));
  EXPECT_EQ(model.index(0, HistoryModel::NightColumn).data().toString(),
            QLocale().toString(nightOf(started), QLocale::ShortFormat));
  // The injected clock stands for "now". One hour after the start is still the same night, so
  // TonightRole is true; two days later it is false.
  model.setClock([&] { return started.addSecs(3600); });
  EXPECT_TRUE(model.index(0, 0).data(HistoryModel::TonightRole).toBool());
  model.setClock([&] { return started.addDays(2); });
  EXPECT_FALSE(model.index(0, 0).data(HistoryModel::TonightRole).toBool());
}

TEST_F(ModelTest, TheFilterFollowsTypingAndNewRecords) {
  // "ALPHA" matches both titles that contain "Alpha" regardless of case, and the newest-first
  // order survives filtering.
  model.setFilter(QStringLiteral("ALPHA"));
  EXPECT_EQ(column(HistoryModel::TitleColumn), (QStringList{QStringLiteral("Bravo Alpha"), QStringLiteral("Alpha")}));
  model.setFilter(QStringLiteral("booth"));
  EXPECT_EQ(column(HistoryModel::TableColumn), QStringList{QStringLiteral("Booth A")});

  // New records arrive at the top when they match, and not otherwise.
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  // Under the "booth" filter, record 4 (table "booth b") matches and record 5 ("Table 9", "Echo")
  // does not, so exactly one rowsInserted is emitted.
  model.upsert(record(4, 30, QStringLiteral("booth b"), QStringLiteral("Delta")));
  model.upsert(record(5, 40, QStringLiteral("Table 9"), QStringLiteral("Echo")));
  EXPECT_EQ(inserted.count(), 1);
  EXPECT_EQ(column(HistoryModel::TableColumn), (QStringList{QStringLiteral("booth b"), QStringLiteral("Booth A")}));
  // Its end changes the row in place.
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  // Id 4 is already shown, so this upsert is an update. It must emit one dataChanged and no
  // insert, and 61 000 ms shows as 1:01.
  HistoryRecord ended = record(4, 30, QStringLiteral("booth b"), QStringLiteral("Delta"));
  ended.playedMs = 61'000;
  ended.key = -2;
  model.upsert(ended);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(model.index(0, HistoryModel::PlayedColumn).data().toString(), QStringLiteral("1:01"));
  EXPECT_EQ(model.index(0, HistoryModel::KeyColumn).data().toString(), keyText(-2));
  // A record older than the newest takes its place by time.
  model.upsert(record(6, 25, QStringLiteral("Booth C"), QStringLiteral("Foxtrot")));
  EXPECT_EQ(column(HistoryModel::TableColumn),
            (QStringList{QStringLiteral("booth b"), QStringLiteral("Booth C"), QStringLiteral("Booth A")}));
  // With the filter cleared, all six records appear. "Echo" (minute 40) is now first, which shows
  // that the record hidden by the filter was kept.
  model.setFilter(QString());
  EXPECT_EQ(model.rowCount(), 6);
  EXPECT_EQ(model.totalCount(), 6);
  EXPECT_EQ(column(HistoryModel::TitleColumn).first(), QStringLiteral("Echo"));
}

// Attached to a real store: what was there is loaded, what is written
// while it loads and after is shown, each record once.
TEST(ModelStore, ShowsWhatWasThereAndWhatIsWritten) {
  // Each QTemporaryDir gives the test its own empty folder, which is removed afterwards.
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("melvora.db"));
  {
    HistoryStore store(std::make_shared<Database>(path));
    // This store is destroyed at the closing brace, before the second store opens the same file,
    // so these 200 records are on disk when the model loads.
    for (int i = 0; i < 200; ++i)
      store.recordStart({QStringLiteral("T%1").arg(i), QStringLiteral("Old %1").arg(i), "/old", {}, 0});
  }
  HistoryStore store(std::make_shared<Database>(path));
  HistoryModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  // The record made right after attach is written while the initial load may still be running. The
  // wait for exactly 201 rows (200 old plus "During") checks that it is shown once, not once from
  // the load and once from the live signal.
  model.attach(store);
  const HistoryStore::RecordId during =
      store.recordStart({QStringLiteral("Now"), QStringLiteral("During"), "/during", {}, 1});
  ASSERT_TRUE(QTest::qWaitFor([&] { return model.loaded() && model.rowCount() == 201; }, 10000));
  store.recordEnd(during, 5000, 2);
  store.recordStart({QStringLiteral("Now"), QStringLiteral("After"), "/after", {}, 0});
  ASSERT_TRUE(QTest::qWaitFor([&] { return model.rowCount() == 202; }, 10000));
  // The end of "During" arrives as a separate update and can come after the row for "After", so a
  // separate wait is needed for its length.
  ASSERT_TRUE(QTest::qWaitFor([&] { return model.recordAt(1).playedMs.has_value(); }, 10000));
  EXPECT_EQ(model.recordAt(0).title, QStringLiteral("After"));
  EXPECT_EQ(model.recordAt(1).title, QStringLiteral("During"));
  EXPECT_EQ(model.recordAt(1).key, 2);
  EXPECT_TRUE(model.loadError().isEmpty());
}

// --- CSV ---

struct Parsed {
  // Starts with one empty row so the first field callback has a row to append to. Each end-of-row
  // callback opens the next row, which leaves one empty row after the last line.
  std::vector<std::vector<QByteArray>> rows{{}};
};

std::vector<std::vector<QByteArray>> parseCsv(const QByteArray& bytes) {
  csv_parser parser;
  // Strict mode makes malformed quoting an error, and strict finishing makes an unclosed quote at
  // the end an error. A return from csv_parse shorter than the input size means parsing stopped at
  // an error.
  EXPECT_EQ(csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI), 0);
  Parsed parsed;
  auto field = [](void* data, size_t size, void* out) {
    static_cast<Parsed*>(out)->rows.back().emplace_back(static_cast<const char*>(data), qsizetype(size));
  };
  auto row = [](int, void* out) { static_cast<Parsed*>(out)->rows.emplace_back(); };
  EXPECT_EQ(csv_parse(&parser, bytes.constData(), size_t(bytes.size()), field, row, &parsed), size_t(bytes.size()))
      << csv_strerror(csv_error(&parser));
  // Flushes a final field or row that is not followed by a line break.
  csv_fini(&parser, field, row, &parsed);
  csv_free(&parser);
  parsed.rows.pop_back();  // the one opened after the last line
  return parsed.rows;
}

// 23:30:05 UTC on 12 Dec is 00:30:05 on 13 Dec in Berlin (UTC+1 in winter), which is before noon,
// so the night column stays 2026-12-12. The byte 0xE9 in both the title and the path must come out
// as the UTF-8 é (C3 A9). The key −3 is written with an ASCII '-', unlike keyText.
TEST(Csv, ShownRowsGoOutQuotedAndComeBackExactly) {
  const QTimeZone zone("Europe/Berlin");
  HistoryRecord r;
  r.table = QStringLiteral("Table \"12\", left");
  r.title = pathFromBytes("Caf\xe9, \"Live\"\r\nEncore");  // a Latin-1 byte from a file name
  r.path = "/songs/caf\xe9,\"x\".mp4";
  r.startedUtc = QDateTime(QDate(2026, 12, 12), QTime(23, 30, 5), QTimeZone::utc());
  r.playedMs = 205'000;
  r.key = -3;
  HistoryRecord empty;
  empty.startedUtc = r.startedUtc;
  empty.key = 2;
  const QByteArray csv = historyCsv({r, empty}, zone);
  {
    // Decodes the whole export as UTF-8 to show that no raw Latin-1 byte from the inputs leaked
    // through.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(csv);
    EXPECT_FALSE(utf8.hasError()) << "the file is UTF-8";
  }
  EXPECT_TRUE(csv.startsWith("Night,Started,Table,Title,Played,Key,Path\r\n"));
  EXPECT_TRUE(csv.endsWith("\r\n"));
  const auto rows = parseCsv(csv);
  // Three rows: the header plus the two records.
  ASSERT_EQ(rows.size(), 3u);
  const std::vector<QByteArray> expected = {"2026-12-12",
                                            "2026-12-13 00:30:05",
                                            "Table \"12\", left",
                                            "Caf\xc3\xa9, \"Live\"\r\nEncore",
                                            "3:25",
                                            "-3",
                                            "/songs/caf\xc3\xa9,\"x\".mp4"};
  EXPECT_EQ(rows[1], expected);
  // A record with no text fields gives empty fields; only the night, the start and the key "+2"
  // are filled.
  EXPECT_EQ(rows[2], (std::vector<QByteArray>{"2026-12-12", "2026-12-13 00:30:05", "", "", "", "+2", ""}));
  // Every field is quoted, inner quotes are doubled, and an empty value still becomes "".
  EXPECT_EQ(csvField("a\"b"), QByteArray("\"a\"\"b\""));
  EXPECT_EQ(csvField(""), QByteArray("\"\""));
}

// The old file (100 000 bytes) is much larger than the new export. Comparing the whole file to
// historyCsv shows that none of the old tail is left behind.
TEST(Csv, TheFileIsReplacedWholeOrNotAtAll) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("tonight.csv"));
  {
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(100'000, 'x'));
  }
  HistoryRecord r;
  r.title = QStringLiteral("Alpha");
  r.startedUtc = QDateTime::currentDateTimeUtc();
  const CsvWritten written = writeHistoryCsv(path, {r, r});
  EXPECT_TRUE(written.ok) << written.error.toStdString();
  EXPECT_EQ(written.rows, 2);
  QFile back(path);
  ASSERT_TRUE(back.open(QIODevice::ReadOnly));
  EXPECT_EQ(back.readAll(), historyCsv({r, r}));
  // Only the target file remains in the folder, so any temporary file used during the write was
  // removed.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("tonight.csv")}) << "no leftovers";

  // The parent folder does not exist, so the write fails and reports an error text.
  const CsvWritten nowhere = writeHistoryCsv(dir.filePath(QStringLiteral("missing/tonight.csv")), {r});
  EXPECT_FALSE(nowhere.ok);
  EXPECT_FALSE(nowhere.error.isEmpty());
  ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("folder.csv"))));
  // A folder with the target name makes the write fail and is still a folder afterwards.
  EXPECT_FALSE(writeHistoryCsv(dir.filePath(QStringLiteral("folder.csv")), {r}).ok) << "a folder is not replaced";
  EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("folder.csv"))).isDir());
}

TEST_F(ModelTest, ExportWritesTheShownRowsInTheirOrder) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("alpha.csv"));
  // The export covers only what the "alpha" filter shows, in the order shown, and it returns its
  // result through the callback.
  model.setFilter(QStringLiteral("alpha"));
  std::optional<CsvWritten> result;
  model.exportShown(path, [&](const CsvWritten& written) { result = written; });
  // The callback fires later, so the test polls the event loop until it has fired.
  ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
  EXPECT_TRUE(result->ok);
  EXPECT_EQ(result->rows, 2);
  QFile back(path);
  ASSERT_TRUE(back.open(QIODevice::ReadOnly));
  const auto rows = parseCsv(back.readAll());
  ASSERT_EQ(rows.size(), 3u);
  // Field 3 is the Title column, after Night, Started and Table.
  EXPECT_EQ(rows[1][3], "Bravo Alpha");
  EXPECT_EQ(rows[2][3], "Alpha");
}

}  // namespace
}  // namespace melvora::history
