// Step-by-step forms of the disk search and the result filter, kept as the
// trusted references that tests and benchmarks compare the fast forms with.
// Not used by the program.
#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>

namespace melvora {

class ReportListModel;

// The disk search over the enumeration stand-ins: two enumerations per
// folder, an attribute read per entry, 16-bit counters; each real folder
// entered once, no kernel pseudo file system below the start; links to
// folders queued and walked, in the order met, after the real folders.
// Returns false when it could not go on (a counter would pass 32767); the
// rows so far stay.
bool literalFindFiles(ReportListModel& list, QString& path, const QString& searchStr, std::int16_t& fileCount,
                      std::int16_t& dirCount);

// The filter, position by position over every row, on the names as shown.
void literalFilter(const ReportListModel& results, ReportListModel& matches, QStringView searchText);

}  // namespace melvora
