// The song library kept current: built from the host's folders in the
// background with the program's own disk walk (search/disksearch.h), and
// rebuilt when files come, go or are renamed while the program runs.
//
// A build walks every folder listed (each real folder once, however many
// listed folders or links lead to it; hidden folders below them, such as a
// stick's trash, left out), gathers the songs
// (library/songcatalog.h), names them by the naming patterns
// (library/namingpattern.h) and makes a new catalog. A folder that cannot
// be read is reported in the build's report and the rest goes on; a listed
// folder that is missing is reported the same way.
//
// Following changes:
//  - inotify (platform/foldertreewatch.h), one watch per folder of the
//    library, when the whole library fits the watch budget (by default
//    half the user's inotify limit, which other programs share). A change
//    rebuilds the library once nothing more has changed for `settleMs`, and
//    at the latest `burstMs` after the first change of a burst, so a copy of
//    many songs rebuilds a few times, not once per file. A change during the
//    build's own walk is caught by the folder's modification time and
//    rebuilds again.
//  - otherwise (more folders than the budget, the system refusing a watch,
//    a listed folder missing or unreadable, such as a stick not plugged in
//    yet) the library is rebuilt every `rescanMs`. Watching a part and
//    rescanning the rest would save nothing: a rescan walks all of it.
// Either way a new, removed or renamed song shows within a minute. A
// rebuild is a whole walk, not an update of the folders that changed: it
// takes about a second for 200,000 files whose folders are in the page
// cache, on the build's own thread.
//
// Threads: a LibraryBuilder lives on the GUI thread and signals there;
// nothing it does there waits for the disk. Builds run on a thread of
// their own (at idle priority, with the walk's readers), one at a time. New folders or patterns stop the running build
// and start afresh; "Refresh" and changes on the disk during a build run
// one more build after it. catalog() may be called from any thread (the
// request server searches on its own). Destroying the builder stops a
// running build; a build stuck in a folder read (a dead network share)
// ends by itself later, touching nothing of the builder.
#pragma once

#include "library/namingpattern.h"
#include "library/songcatalog.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QSocketNotifier;
class QTimer;

namespace melvora {

struct LibraryProblem {
  QString folder;  // as common/pathcodec.h holds paths
  QString reason;  // the system's words ("Permission denied", "No such file or directory")
};

struct LibraryBuildReport {
  std::int64_t files = 0;                // files seen in the folders
  std::size_t songs = 0;                 // entries of the catalog
  std::size_t lonePictures = 0;          // .cdg files without their .mp3, not listed
  std::vector<LibraryProblem> problems;  // folders that could not be read (the first 50)
  std::int64_t problemCount = 0;
  bool followingChanges = false;  // by inotify; otherwise rebuilt every rescanMs
  qint64 buildMs = 0;
};

class LibraryBuilder : public QObject {
  Q_OBJECT

 public:
  struct Options {
    std::size_t watchBudget = 0;  // most inotify watches to hold
    int settleMs = 2000;
    int burstMs = 20000;
    int rescanMs = 45000;
    int progressEveryMs = 100;
    // Builds run at idle priority (platform/threadpriority.h), on what the
    // processor and the disk have left over, so playback never waits.
    bool idlePriority = true;
    // Half the user's inotify limit (4,096 when it cannot be read).
    static Options defaults();
  };

  explicit LibraryBuilder(QObject* parent = nullptr);
  explicit LibraryBuilder(Options options, QObject* parent = nullptr);
  ~LibraryBuilder() override;
  LibraryBuilder(const LibraryBuilder&) = delete;
  LibraryBuilder& operator=(const LibraryBuilder&) = delete;

  // What the library is made of: the folders (paths as common/pathcodec.h
  // holds them) and the naming patterns, tried in order. Starts a build,
  // stopping one that runs.
  void setSources(QStringList folders, std::vector<NamingPattern> patterns);
  // Builds again ("Refresh"); with a build running, once more after it.
  void refresh();

  bool isBuilding() const { return job_ != nullptr; }
  // The latest catalog; empty (never null) before the first build ends.
  // Any thread.
  std::shared_ptr<const SongCatalog> catalog() const;
  // The report of the latest build that ended.
  const LibraryBuildReport& lastReport() const { return report_; }
  // The naming patterns of the latest setSources().
  const std::vector<NamingPattern>& patterns() const { return patterns_; }

 Q_SIGNALS:
  // While a build walks: the files seen so far (at most every
  // progressEveryMs).
  void progress(qint64 filesFound);
  // A build ended; catalog() holds its catalog already.
  void built(const LibraryBuildReport& report);

 private:
  struct Shared;
  struct Job;
  struct Request;
  struct Outcome;

  void start();
  void finished(const std::shared_ptr<Job>& job, Outcome outcome);
  void changeSeen();
  void readWatch();
  static void run(std::shared_ptr<Shared> shared, std::shared_ptr<Job> job, Request request);

  Options options_;
  QStringList folders_;
  std::vector<NamingPattern> patterns_;
  std::shared_ptr<Shared> shared_;
  std::shared_ptr<Job> job_;
  std::thread thread_;
  bool again_ = false;                 // build once more when this one ends
  bool changedWhileBuilding_ = false;  // changes settled during a build
  mutable std::mutex catalogMutex_;
  std::shared_ptr<const SongCatalog> catalog_;
  LibraryBuildReport report_;
  QSocketNotifier* notifier_ = nullptr;
  QTimer* settle_ = nullptr;
  QTimer* rescan_ = nullptr;
  QElapsedTimer burst_;
};

}  // namespace melvora
