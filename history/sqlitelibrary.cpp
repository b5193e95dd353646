/*
 * Provides the program's SQLite calls without linking SQLite: each function in
 * MELVORA_SQLITE_FUNCTIONS is defined here with C linkage and forwards to the same function,
 * looked up in a RuntimeLibrary that loads at the first call. The one list drives both the enum of
 * indexes and the list of names given to the library, so an index and its name always share a
 * position. Only close, finalize, errstr and open check for a missing function and answer with a
 * fixed result. The other calls go through unchecked, since they need a connection or statement
 * that only a loaded SQLite makes.
 */
#include "history/sqlitelibrary.h"

#include "platform/runtimelibrary.h"

#include <sqlite3.h>

#include <cstdarg>

// The functions of SQLite this program calls.
#define MELVORA_SQLITE_FUNCTIONS(X) \
  X(sqlite3_bind_blob64)            \
  X(sqlite3_bind_double)            \
  X(sqlite3_bind_int64)             \
  X(sqlite3_bind_null)              \
  X(sqlite3_bind_text64)            \
  X(sqlite3_bind_zeroblob)          \
  X(sqlite3_busy_timeout)           \
  X(sqlite3_clear_bindings)         \
  X(sqlite3_close_v2)               \
  X(sqlite3_column_blob)            \
  X(sqlite3_column_bytes)           \
  X(sqlite3_column_double)          \
  X(sqlite3_column_int64)           \
  X(sqlite3_column_type)            \
  X(sqlite3_db_config)              \
  X(sqlite3_errmsg)                 \
  X(sqlite3_errstr)                 \
  X(sqlite3_exec)                   \
  X(sqlite3_extended_errcode)       \
  X(sqlite3_extended_result_codes)  \
  X(sqlite3_finalize)               \
  X(sqlite3_last_insert_rowid)      \
  X(sqlite3_open_v2)                \
  X(sqlite3_prepare_v3)             \
  X(sqlite3_reset)                  \
  X(sqlite3_step)

namespace melvora::history {

// Not static: SQLite's own names below reach it.
enum SqliteFunction {
// Each entry becomes k_<name>, numbered in list order: k_sqlite3_bind_blob64 is 0 and
// k_sqlite3_step is 25, matching the position of the same name in the list handed to the library
// below.
#define MELVORA_SQLITE_INDEX(name) k_##name,
  MELVORA_SQLITE_FUNCTIONS(MELVORA_SQLITE_INDEX)
#undef MELVORA_SQLITE_INDEX
};

// The header does not declare it, yet it keeps external linkage so that the extern "C" functions,
// outside this namespace, reach it through MELVORA_SQLITE.
RuntimeLibrary& sqliteLibrary();
RuntimeLibrary& sqliteLibrary() {
// Stringizing turns each entry into its name, so the second list is "sqlite3_bind_blob64" through
// "sqlite3_step" in enum order. The function-local static is built once by whichever thread calls
// first; C++ makes later callers wait for that construction.
#define MELVORA_SQLITE_NAME(name) #name,
  // Never destroyed: a thread of its own may still call in as the
  // program ends.
  static RuntimeLibrary* library =
      new RuntimeLibrary({MELVORA_SQLITE_LIBRARY}, {MELVORA_SQLITE_FUNCTIONS(MELVORA_SQLITE_NAME)});
#undef MELVORA_SQLITE_NAME
  return *library;
}

// The first caller loads the library; later callers get the same answer without loading again.
bool loadSqliteLibrary() { return sqliteLibrary().load(); }

QString sqliteLibraryError() { return sqliteLibrary().error(); }

// Changes only the file to open, so it has effect only before the first load.
void useSqliteLibraryFileForTesting(const char* file) { sqliteLibrary().replaceFileForTesting(file); }

}  // namespace melvora::history

// The function `name` of SQLite, loaded first; null when it cannot be.
#define MELVORA_SQLITE(name) \
  melvora::history::sqliteLibrary().loadedFunction<decltype(&::name)>(melvora::history::k_##name)

// SQLite's own names, calling into it once loaded. Without it no
// connection is ever made (sqlite3_open_v2 gives none, and the database
// says why before it tries), so only the calls that take no connection, or
// a null one, are reached with SQLite missing.
extern "C" {

int sqlite3_bind_blob64(sqlite3_stmt* statement, int index, const void* data, sqlite3_uint64 size,
                        void (*destructor)(void*)) {
  // Unchecked: a statement exists only after sqlite3_prepare_v3 on an open connection, and a
  // connection exists only with SQLite loaded.
  return MELVORA_SQLITE(sqlite3_bind_blob64)(statement, index, data, size, destructor);
}
int sqlite3_bind_double(sqlite3_stmt* statement, int index, double value) {
  return MELVORA_SQLITE(sqlite3_bind_double)(statement, index, value);
}
int sqlite3_bind_int64(sqlite3_stmt* statement, int index, sqlite3_int64 value) {
  return MELVORA_SQLITE(sqlite3_bind_int64)(statement, index, value);
}
int sqlite3_bind_null(sqlite3_stmt* statement, int index) {
  return MELVORA_SQLITE(sqlite3_bind_null)(statement, index);
}
int sqlite3_bind_text64(sqlite3_stmt* statement, int index, const char* text, sqlite3_uint64 size,
                        void (*destructor)(void*), unsigned char encoding) {
  return MELVORA_SQLITE(sqlite3_bind_text64)(statement, index, text, size, destructor, encoding);
}
int sqlite3_bind_zeroblob(sqlite3_stmt* statement, int index, int size) {
  return MELVORA_SQLITE(sqlite3_bind_zeroblob)(statement, index, size);
}
int sqlite3_busy_timeout(sqlite3* db, int ms) { return MELVORA_SQLITE(sqlite3_busy_timeout)(db, ms); }
int sqlite3_clear_bindings(sqlite3_stmt* statement) { return MELVORA_SQLITE(sqlite3_clear_bindings)(statement); }
int sqlite3_close_v2(sqlite3* db) {
  // With SQLite missing, the connection can only be the null that sqlite3_open_v2 below hands out,
  // so closing it reports success, as SQLite does for a null connection.
  auto* f = MELVORA_SQLITE(sqlite3_close_v2);
  return f ? f(db) : SQLITE_OK;
}
const void* sqlite3_column_blob(sqlite3_stmt* statement, int column) {
  return MELVORA_SQLITE(sqlite3_column_blob)(statement, column);
}
int sqlite3_column_bytes(sqlite3_stmt* statement, int column) {
  return MELVORA_SQLITE(sqlite3_column_bytes)(statement, column);
}
double sqlite3_column_double(sqlite3_stmt* statement, int column) {
  return MELVORA_SQLITE(sqlite3_column_double)(statement, column);
}
sqlite3_int64 sqlite3_column_int64(sqlite3_stmt* statement, int column) {
  return MELVORA_SQLITE(sqlite3_column_int64)(statement, column);
}
int sqlite3_column_type(sqlite3_stmt* statement, int column) {
  return MELVORA_SQLITE(sqlite3_column_type)(statement, column);
}
// Only the settings this program uses: a flag and where to put what it is
// now, as most of them take.
int sqlite3_db_config(sqlite3* db, int op, ...) {
  // A variadic function cannot pass its "..." on to another one, so each accepted op is unpacked
  // by its own argument types and passed on explicitly. Any other op returns SQLITE_MISUSE without
  // reaching SQLite.
  switch (op) {
    case SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE: {
      va_list arguments;
      va_start(arguments, op);
      // Read in this order (an int, then an int*) because that is the argument shape this op
      // takes.
      const int value = va_arg(arguments, int);
      int* now = va_arg(arguments, int*);
      va_end(arguments);
      return MELVORA_SQLITE(sqlite3_db_config)(db, op, value, now);
    }
    default:
      return SQLITE_MISUSE;
  }
}
const char* sqlite3_errmsg(sqlite3* db) { return MELVORA_SQLITE(sqlite3_errmsg)(db); }
const char* sqlite3_errstr(int code) {
  // A fixed text stands in when SQLite is missing, so a failed open can still be reported in
  // words.
  auto* f = MELVORA_SQLITE(sqlite3_errstr);
  return f ? f(code) : "SQLite is not available";
}
int sqlite3_exec(sqlite3* db, const char* sql, int (*callback)(void*, int, char**, char**), void* context,
                 char** error) {
  return MELVORA_SQLITE(sqlite3_exec)(db, sql, callback, context, error);
}
int sqlite3_extended_errcode(sqlite3* db) { return MELVORA_SQLITE(sqlite3_extended_errcode)(db); }
int sqlite3_extended_result_codes(sqlite3* db, int on) {
  return MELVORA_SQLITE(sqlite3_extended_result_codes)(db, on);
}
int sqlite3_finalize(sqlite3_stmt* statement) {
  // Finalizing with SQLite missing can only see a null statement, so it reports success, as SQLite
  // does for null.
  auto* f = MELVORA_SQLITE(sqlite3_finalize);
  return f ? f(statement) : SQLITE_OK;
}
sqlite3_int64 sqlite3_last_insert_rowid(sqlite3* db) { return MELVORA_SQLITE(sqlite3_last_insert_rowid)(db); }
int sqlite3_open_v2(const char* file, sqlite3** db, int flags, const char* vfs) {
  auto* f = MELVORA_SQLITE(sqlite3_open_v2);
  if (f) return f(file, db, flags, vfs);
  *db = nullptr;
  return SQLITE_CANTOPEN;
}
int sqlite3_prepare_v3(sqlite3* db, const char* sql, int size, unsigned int flags, sqlite3_stmt** statement,
                       const char** tail) {
  return MELVORA_SQLITE(sqlite3_prepare_v3)(db, sql, size, flags, statement, tail);
}
int sqlite3_reset(sqlite3_stmt* statement) { return MELVORA_SQLITE(sqlite3_reset)(statement); }
int sqlite3_step(sqlite3_stmt* statement) { return MELVORA_SQLITE(sqlite3_step)(statement); }

}  // extern "C"
