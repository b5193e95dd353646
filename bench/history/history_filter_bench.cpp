// The History window's filter as the operator types: a few words typed one
// letter at a time (and one taken back letter by letter) over 100,000
// records, each keystroke timed from setFilter() until the model has its
// new rows, against the plain way (every record's table and title searched
// with a case-insensitive QString::contains) in the same run, whose rows
// must be the same.
//
//   history_model_fill_ms: the model filled with the records read, on the
//     GUI thread (the index of folded texts built)
//   history_filter_ms: median per keystroke
//   history_filter_p95_ms: p95 per keystroke
//   history_filter_plain_ms: median per keystroke the plain way
//   history_filter_speedup_vs_plain: the two medians
#include "bench/support/measure.h"
#include "history/historymodel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRecords = 100'000;

const char* const kWords[] = {
    "love",  "me",     "tender", "bohemian", "rhapsody", "don't", "stop",   "believin'", "sweet", "caroline",
    "total", "eclipse", "of",    "the",      "heart",    "i",     "will",   "survive",   "dancing", "queen",
    "livin'", "on",    "a",      "prayer",   "wonderwall", "my",  "way",    "summer",    "of",    "'69",
    "africa", "purple", "rain",  "hey",      "jude",     "let",   "it",     "be",        "piano", "man"};

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5))];
}

}  // namespace

int main(int argc, char** argv) {
  using namespace melvora::history;
  QCoreApplication app(argc, argv);
  QRandomGenerator random(2026);
  std::vector<HistoryRecord> records(kRecords);
  const QDateTime first = QDateTime::currentDateTimeUtc().addDays(-1000);
  for (int i = 0; i < kRecords; ++i) {
    HistoryRecord& r = records[std::size_t(i)];
    r.id = i + 1;
    r.table = random.bounded(4) ? QStringLiteral("Table %1").arg(random.bounded(60))
                                : QStringLiteral("Singer %1").arg(random.bounded(3000));
    for (int w = 0, n = 2 + int(random.bounded(4)); w < n; ++w)
      r.title += (w ? QStringLiteral(" ") : QString()) +
                 QString::fromLatin1(kWords[random.bounded(int(std::size(kWords)))]);
    r.title[0] = r.title[0].toUpper();
    r.path = "/media/karaoke/" + QByteArray::number(i) + ".mp4";
    r.startedUtc = first.addSecs(qint64(i) * 600);
    r.playedMs = 200'000;
  }

  // Filling the model on the GUI thread once the records are read: the
  // order checked, the index of folded texts built.
  HistoryModel model;
  QElapsedTimer fill;
  fill.start();
  model.setRecords(records);
  const double fillMs = double(fill.nsecsElapsed()) / 1e6;
  if (model.rowCount() != kRecords) return 1;

  // What the operator types: each text is a keystroke.
  QStringList typed;
  auto type = [&](const QString& text) {
    for (qsizetype n = 1; n <= text.size(); ++n) typed << text.left(n);
  };
  type(QStringLiteral("Love me tender"));
  typed << QString();
  type(QStringLiteral("table 12"));
  for (qsizetype n = typed.last().size() - 1; n >= 0; --n) typed << QStringLiteral("table 12").left(n);
  type(QStringLiteral("bohemian"));
  typed << QString();
  type(QStringLiteral("singer 27"));

  std::vector<double> fast, plain;
  for (const QString& text : typed) {
    QElapsedTimer t;
    t.start();
    model.setFilter(text);
    const int rows = model.rowCount();
    fast.push_back(double(t.nsecsElapsed()) / 1e6);

    t.restart();
    const QString needle = text.trimmed();
    int plainRows = 0;
    for (const HistoryRecord& r : records)
      if (needle.isEmpty() || r.table.contains(needle, Qt::CaseInsensitive) ||
          r.title.contains(needle, Qt::CaseInsensitive))
        ++plainRows;
    plain.push_back(double(t.nsecsElapsed()) / 1e6);
    if (rows != plainRows) {
      std::fprintf(stderr, "rows differ for \"%s\": %d against %d\n", qPrintable(text), rows, plainRows);
      return 1;
    }
  }

  const double median = melvora::bench::median(fast);
  const double plainMedian = melvora::bench::median(plain);
  std::printf("history_filter_records: %d\n", kRecords);
  std::printf("history_filter_keystrokes: %lld\n", static_cast<long long>(typed.size()));
  std::printf("history_model_fill_ms: %.1f\n", fillMs);
  std::printf("history_filter_ms: %.3f\n", median);
  std::printf("history_filter_p95_ms: %.3f\n", percentile(fast, 0.95));
  std::printf("history_filter_plain_ms: %.3f\n", plainMedian);
  std::printf("history_filter_speedup_vs_plain: %.1f\n", median > 0 ? plainMedian / median : 0.0);
  return 0;
}
