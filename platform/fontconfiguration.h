// The system's font configuration (fontconfig's files and caches), which
// Qt reads the first time a window measures text. Reading it takes longer
// than anything else a window does before it can show, so the program
// reads it on a second thread while the application object is made; Qt
// then finds it read.
//
// Threads: any thread; reading it twice at once costs time, not safety.
#pragma once

namespace melvora {

void readFontConfiguration();

}  // namespace melvora
