// The message box MovieModule shows when its time text fails: modal,
// titled " Error", OK only. Lives apart from the class so that the class
// itself needs no widgets; the program makes it the default at start-up.
#pragma once

#include "movie/moviemodule.h"

namespace melvora {

// A reporter that shows the box when a QApplication (with widgets) runs,
// and writes to stderr otherwise.
MovieModule::FailureReporter messageBoxFailureReporter();

}  // namespace melvora
