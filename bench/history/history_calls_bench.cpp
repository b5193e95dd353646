// What SQLite opened at its first use costs per call: the program calls it
// by SQLite's own names, each of which finds the library's function in a
// table filled once. Every row of a 100,000-row table is read with step()
// and the column calls (four calls a row, as the history's reads make
// them), once through the program's names and once through the library's
// own functions found with dlsym, taking turns, in the same run.
//
//   history_scan_ms: median of 15 scans through the program's names
//   history_scan_direct_ms: the same through the library's own functions
//   history_scan_vs_direct: the two medians (1.00 when the table costs
//     nothing that shows)
#include "bench/support/measure.h"
#include "history/sqlitelibrary.h"

#include <sqlite3.h>

#include <dlfcn.h>

#include <QElapsedTimer>

#include <cstdio>
#include <vector>

namespace {

constexpr int kRows = 100'000;
constexpr int kScans = 15;

struct Calls {
  decltype(&sqlite3_prepare_v3) prepare;
  decltype(&sqlite3_step) step;
  decltype(&sqlite3_column_int64) int64;
  decltype(&sqlite3_column_double) real;
  decltype(&sqlite3_column_blob) blob;
  decltype(&sqlite3_column_bytes) bytes;
  decltype(&sqlite3_finalize) finalize;
};

template <typename Function>
Function direct(void* library, const char* name) {
  return reinterpret_cast<Function>(::dlsym(library, name));
}

// Milliseconds for one scan; `sum` keeps the reads from being dropped.
double scan(sqlite3* db, const Calls& calls, long long& sum) {
  QElapsedTimer timer;
  timer.start();
  sqlite3_stmt* statement = nullptr;
  if (calls.prepare(db, "SELECT a, b, c FROM t", -1, 0, &statement, nullptr) != SQLITE_OK) return -1;
  while (calls.step(statement) == SQLITE_ROW) {
    sum += calls.int64(statement, 0) + static_cast<long long>(calls.real(statement, 2));
    const auto* text = static_cast<const char*>(calls.blob(statement, 1));
    sum += calls.bytes(statement, 1) + (text ? text[0] : 0);
  }
  calls.finalize(statement);
  return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

}  // namespace

int main() {
  if (!melvora::history::loadSqliteLibrary()) {
    std::fprintf(stderr, "SQLite cannot be loaded: %s\n", qPrintable(melvora::history::sqliteLibraryError()));
    return 1;
  }
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) return 1;
  const int made = sqlite3_exec(db,
                                "CREATE TABLE t(a INTEGER, b TEXT, c REAL);"
                                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
                                "INSERT INTO t SELECT i, 'Table ' || (i % 50) || ' · Song ' || i, i * 0.5 FROM n;",
                                nullptr, nullptr, nullptr);
  if (made != SQLITE_OK) return 1;

  // The library the program opened, already loaded: no second copy.
  void* library = ::dlopen(MELVORA_SQLITE_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
  if (!library) return 1;
  const Calls throughNames{&sqlite3_prepare_v3, &sqlite3_step,         &sqlite3_column_int64, &sqlite3_column_double,
                           &sqlite3_column_blob, &sqlite3_column_bytes, &sqlite3_finalize};
  const Calls own{direct<decltype(&sqlite3_prepare_v3)>(library, "sqlite3_prepare_v3"),
                  direct<decltype(&sqlite3_step)>(library, "sqlite3_step"),
                  direct<decltype(&sqlite3_column_int64)>(library, "sqlite3_column_int64"),
                  direct<decltype(&sqlite3_column_double)>(library, "sqlite3_column_double"),
                  direct<decltype(&sqlite3_column_blob)>(library, "sqlite3_column_blob"),
                  direct<decltype(&sqlite3_column_bytes)>(library, "sqlite3_column_bytes"),
                  direct<decltype(&sqlite3_finalize)>(library, "sqlite3_finalize")};
  if (!own.prepare || !own.step || !own.int64 || !own.real || !own.blob || !own.bytes || !own.finalize) return 1;

  long long sumNames = 0;
  long long sumOwn = 0;
  std::vector<double> names;
  std::vector<double> ownTimes;
  scan(db, throughNames, sumNames);  // warm the cache once for both
  sumNames = 0;
  for (int i = 0; i < kScans; ++i) {
    names.push_back(scan(db, throughNames, sumNames));
    ownTimes.push_back(scan(db, own, sumOwn));
  }
  sqlite3_close_v2(db);
  if (sumNames != sumOwn) {
    std::fprintf(stderr, "the two scans read different rows\n");
    return 1;
  }
  const double namesMs = melvora::bench::median(names);
  const double ownMs = melvora::bench::median(ownTimes);
  std::printf("history_scan_rows: %d\n", kRows);
  std::printf("history_scan_ms: %.2f\n", namesMs);
  std::printf("history_scan_direct_ms: %.2f\n", ownMs);
  std::printf("history_scan_vs_direct: %.3f\n", ownMs > 0 ? namesMs / ownMs : 0.0);
  return 0;
}
