// SQLite is opened at its first use rather than linked: nothing before the
// main window needs it, and the history's database is opened on a thread
// of its own. Every call into SQLite from this folder goes through here; the
// first one loads it, on the calling thread.
//
// Any thread. Loading runs once; a thread that asks while another loads
// waits for it.
#pragma once

#include <QString>

namespace melvora::history {

// Loads SQLite (blocking while it loads). False when it cannot be loaded:
// sqliteLibraryError() says why, and no database can be opened.
bool loadSqliteLibrary();
QString sqliteLibraryError();

// For tests: the file opened in place of Debian's SQLite, named before the
// first call into it.
void useSqliteLibraryFileForTesting(const char* file);

}  // namespace melvora::history
