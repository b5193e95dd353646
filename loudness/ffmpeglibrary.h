// FFmpeg's libraries are opened at first use rather than linked: they and
// what they need take longer to load than the windows, and the songs'
// lengths and loudness are read in the background anyway. Every call into
// FFmpeg from this folder goes through here; the first one loads them, on
// the calling thread (a background reader's, as a rule).
//
// Any thread. Loading runs once; a thread that asks while another loads
// waits for it.
#pragma once

#include <QString>

namespace melvora {

// Loads FFmpeg (blocking while it loads). False when it cannot be loaded:
// ffmpegLibrariesError() says why, and no song can be opened for reading.
bool loadFfmpegLibraries();
QString ffmpegLibrariesError();

}  // namespace melvora
