// The message box MovieModule shows when its time text fails: modal,
// titled " Error", OK only. Lives apart from the class so that the class
// itself needs no widgets.
#pragma once

#include "movie/moviemodule.h"

namespace melvora {

// A reporter that shows the box when a QApplication (with widgets) runs,
// and writes to stderr otherwise.
MovieModule::FailureReporter messageBoxFailureReporter();

// Makes that reporter the default of every MovieModule built without one.
// Linking melvora_movie_box does this at start-up already.
void installMessageBoxFailureReporter();

}  // namespace melvora
