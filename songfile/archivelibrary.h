// libarchive is opened at its first use rather than linked: nothing before
// the main window needs it, and a zipped song is opened only when one is
// played, measured or added. Every call into libarchive from the program
// (this folder's zip listing, the loudness meter's zip reader) goes through
// here; the first one loads it, on the calling thread.
//
// Any thread. Loading runs once; a thread that asks while another loads
// waits for it.
#pragma once

#include <QString>

namespace melvora {

// Loads libarchive (blocking while it loads). False when it cannot be
// loaded: archiveLibraryError() says why, and no zip can be read (each
// fails as a zip that cannot be read does).
bool loadArchiveLibrary();
QString archiveLibraryError();

// For tests: the file opened in place of Debian's libarchive, named before
// the first call into it.
void useArchiveLibraryFileForTesting(const char* file);

}  // namespace melvora
