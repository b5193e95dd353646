// libmpv is opened at run time rather than linked: its two hundred-odd
// libraries take longer to load than all the rest of the program, so the
// windows come up first and the engine is loaded behind them, on a thread
// of its own (loadMpvLibrary()). Every call into libmpv from this folder
// goes through here; a call made before it is loaded loads it first, on the
// calling thread.
//
// Any thread. Loading runs once; a thread that asks while another loads
// waits for it.
#pragma once

#include <QString>

namespace melvora {

// Loads libmpv (blocking while it loads). False when it cannot be loaded:
// mpvLibraryError() says why, and every engine made then fails to start.
bool loadMpvLibrary();
// True once libmpv is loaded; never waits.
bool mpvLibraryLoaded();
QString mpvLibraryError();

}  // namespace melvora
