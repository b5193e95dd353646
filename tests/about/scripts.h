// Stand-in programs for the About box tests: tiny shell scripts that leave
// a marker file when they run.
#pragma once

#include <QString>

namespace melvora::test {

// Writes an executable script at path that creates markerPath when run.
// False when it could not be written.
bool writeMarkerScript(const QString& path, const QString& markerPath, bool executable = true);

// Waits (running events) until a file exists at path, at most timeoutMs.
bool waitForFile(const QString& path, int timeoutMs = 10000);

}  // namespace melvora::test
