#include "library/librarybuilder.h"

#include "common/pathcodec.h"
#include "platform/foldertreewatch.h"
#include "platform/threadpriority.h"
#include "search/disksearch.h"

#include <QMetaObject>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <unordered_set>
#include <utility>

namespace melvora {

namespace {

constexpr std::size_t kProblemsKept = 50;

// How long the builder's end waits for a build it stopped before leaving
// it to end by itself.
constexpr auto kStopWait = std::chrono::seconds(2);

struct FolderIdentity {
  dev_t device;
  ino_t inode;
  bool operator==(const FolderIdentity&) const = default;
};
struct FolderIdentityHash {
  std::size_t operator()(const FolderIdentity& id) const {
    return std::hash<std::uint64_t>()(std::uint64_t(id.inode) ^ (std::uint64_t(id.device) << 40));
  }
};

}  // namespace

// What the builder and its build threads share; lives on while a thread
// that outlived the builder still runs.
struct LibraryBuilder::Shared {
  std::mutex mutex;
  LibraryBuilder* owner = nullptr;  // null once the builder is gone
  FolderTreeWatch watch;

  // Runs `work(builder)` on the builder's thread, unless the builder is
  // gone by then.
  template <class Work>
  void post(Work&& work) {
    std::lock_guard lock(mutex);
    if (!owner) return;
    LibraryBuilder* const target = owner;
    QMetaObject::invokeMethod(
        owner, [target, work = std::forward<Work>(work)]() mutable { work(target); }, Qt::QueuedConnection);
  }
};

struct LibraryBuilder::Job {
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
};

struct LibraryBuilder::Request {
  QStringList folders;
  std::vector<NamingPattern> patterns;
  std::size_t watchBudget = 0;
  int progressEveryMs = 0;
  bool idlePriority = true;
};

struct LibraryBuilder::Outcome {
  std::shared_ptr<const SongCatalog> catalog;  // null when the build was stopped
  LibraryBuildReport report;
  bool changedMeanwhile = false;
};

LibraryBuilder::Options LibraryBuilder::Options::defaults() {
  Options options;
  const std::size_t limit = FolderTreeWatch::systemLimit();
  options.watchBudget = limit > 0 ? limit / 2 : 4096;
  return options;
}

LibraryBuilder::LibraryBuilder(QObject* parent) : LibraryBuilder(Options::defaults(), parent) {}

LibraryBuilder::LibraryBuilder(Options options, QObject* parent)
    : QObject(parent),
      options_(options),
      shared_(std::make_shared<Shared>()),
      catalog_(std::make_shared<SongCatalog>()) {
  shared_->owner = this;
  settle_ = new QTimer(this);
  settle_->setSingleShot(true);
  connect(settle_, &QTimer::timeout, this, [this] {
    burst_.invalidate();
    if (job_)
      changedWhileBuilding_ = true;  // seen again once this build ends
    else
      start();
  });
  rescan_ = new QTimer(this);
  rescan_->setSingleShot(true);  // started again when each build ends
  connect(rescan_, &QTimer::timeout, this, [this] {
    if (!job_) start();
  });
  if (shared_->watch.handle() >= 0) {
    notifier_ = new QSocketNotifier(shared_->watch.handle(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &LibraryBuilder::readWatch);
  }
}

LibraryBuilder::~LibraryBuilder() {
  delete notifier_;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->owner = nullptr;
  }
  if (!thread_.joinable()) return;
  job_->stop = true;
  std::unique_lock lock(job_->mutex);
  if (job_->ended.wait_for(lock, kStopWait, [this] { return job_->done; })) {
    lock.unlock();
    thread_.join();
  } else {
    lock.unlock();
    thread_.detach();  // it holds all it needs and ends by itself
  }
}

void LibraryBuilder::setSources(QStringList folders, std::vector<NamingPattern> patterns) {
  folders_ = std::move(folders);
  patterns_ = std::move(patterns);
  if (job_) job_->stop = true;
  again_ = true;
  if (!job_) start();
}

void LibraryBuilder::refresh() {
  again_ = true;
  if (!job_) start();
}

std::shared_ptr<const SongCatalog> LibraryBuilder::catalog() const {
  std::lock_guard lock(catalogMutex_);
  return catalog_;
}

void LibraryBuilder::start() {
  again_ = false;
  changedWhileBuilding_ = false;
  settle_->stop();
  burst_.invalidate();
  job_ = std::make_shared<Job>();
  thread_ = std::thread(&LibraryBuilder::run, shared_, job_,
                        Request{folders_, patterns_, options_.watchBudget, options_.progressEveryMs, options_.idlePriority});
}

void LibraryBuilder::finished(const std::shared_ptr<Job>& job, Outcome outcome) {
  if (job != job_) return;
  thread_.join();  // it has nothing left to do but return
  job_.reset();
  // A build stopped for new sources may have ended before it saw the stop:
  // its catalog is of the old ones.
  if (outcome.catalog && !job->stop) {
    {
      std::lock_guard lock(catalogMutex_);
      catalog_ = std::move(outcome.catalog);
    }
    report_ = std::move(outcome.report);
    if (report_.followingChanges)
      rescan_->stop();
    else
      rescan_->start(options_.rescanMs);
    Q_EMIT built(report_);
  }
  if (again_) {
    start();
  } else if (outcome.changedMeanwhile || changedWhileBuilding_) {
    // As any change: a folder that never rests rebuilds once a burst, not
    // back to back.
    changedWhileBuilding_ = false;
    changeSeen();
  }
}

void LibraryBuilder::readWatch() {
  if (shared_->watch.takeChanges()) changeSeen();
}

void LibraryBuilder::changeSeen() {
  if (!burst_.isValid()) burst_.start();
  const qint64 left = std::max<qint64>(0, options_.burstMs - burst_.elapsed());
  settle_->start(int(std::min<qint64>(options_.settleMs, left)));
}

void LibraryBuilder::run(std::shared_ptr<Shared> shared, std::shared_ptr<Job> job, Request request) {
  // The walk's findings: each real folder once, whichever listed folder or
  // link leads to it.
  class Gatherer final : public DiskWalkSink {
   public:
    Gatherer(Shared& shared, Job& job, LibraryBuildReport& report) : shared_(shared), job_(job), report_(report) {}

    // The folder listed that is being walked, as bytes ending "/".
    void startRoot(const QString& root) {
      root_ = pathToBytes(root);
      if (!root_.endsWith('/')) root_.append('/');
    }

    void folder(const WalkedFolder& folder) override {
      // Hidden folders below a listed one hold no songs to offer: a
      // stick's trash, caches, a program's own files.
      const std::string_view below =
          folder.path.size() > root_.size()
              ? std::string_view(folder.path.data() + root_.size(), std::size_t(folder.path.size() - root_.size()))
              : std::string_view();
      if (below.starts_with('.') || below.find("/.") != std::string_view::npos) return;
      if (!seen_.insert({folder.device, folder.inode}).second) return;
      collector.addFolder(folder.path, folder.files);
      report_.files += std::int64_t(folder.files.size());
      watched.push_back(folder.path.toByteArray());
      readAt.push_back(folder.modified);
    }
    void unreadable(QByteArrayView path, int error) override {
      if (path.size() > 1 && path.endsWith('/')) path.chop(1);
      problem(pathFromBytes(path), error);
    }
    bool progress() override {
      const qint64 files = report_.files;
      const std::shared_ptr<Job> job = jobHandle;
      shared_.post([files, job](LibraryBuilder* owner) {
        if (owner->job_ == job) Q_EMIT owner->progress(files);
      });
      return !job_.stop;
    }

    void problem(const QString& folder, int error) {
      if (report_.problems.size() < kProblemsKept) report_.problems.push_back({folder, qt_error_string(error)});
      ++report_.problemCount;
    }

    SongCollector collector;
    std::vector<QByteArray> watched;
    std::vector<timespec> readAt;
    std::shared_ptr<Job> jobHandle;

   private:
    Shared& shared_;
    Job& job_;
    LibraryBuildReport& report_;
    std::unordered_set<FolderIdentity, FolderIdentityHash> seen_;
    QByteArray root_;
  };

  // The walk's readers, started from here, inherit it.
  if (request.idlePriority) lowerThisThreadPriority();
  QElapsedTimer clock;
  clock.start();
  const auto started = std::chrono::system_clock::now().time_since_epoch();
  const timespec readSince{std::time_t(std::chrono::duration_cast<std::chrono::seconds>(started).count()), 0};
  Outcome outcome;
  {
    Gatherer gatherer(*shared, *job, outcome.report);
    gatherer.jobHandle = job;
    bool everyFolderThere = true;
    for (const QString& folder : request.folders) {
      if (job->stop) break;
      std::int64_t files = 0;
      std::int64_t folders = 0;
      const std::int64_t problemsBefore = outcome.report.problemCount;
      gatherer.startRoot(folder);
      const DiskSearchResult walked =
          walkDisk(folder, QStringLiteral("*"), gatherer, files, folders, request.progressEveryMs);
      if (!walked.startReadable) {
        everyFolderThere = false;
        if (outcome.report.problemCount == problemsBefore) gatherer.problem(folder, walked.startError);
      }
    }
    if (!job->stop) {
      outcome.report.lonePictures = gatherer.collector.lonePictures();
      outcome.catalog = gatherer.collector.finish(request.patterns, &job->stop);
    }
    if (outcome.catalog) {
      outcome.report.songs = outcome.catalog->size();
      const FolderTreeWatch::Outcome watch =
          shared->watch.watchExactly(gatherer.watched, gatherer.readAt, readSince, request.watchBudget);
      outcome.report.followingChanges = watch.watching && everyFolderThere;
      // A change between a folder's read and its watch left no event.
      outcome.changedMeanwhile = watch.changedSinceRead;
      outcome.report.buildMs = clock.elapsed();
    }
  }
  shared->post(
      [job, outcome = std::move(outcome)](LibraryBuilder* owner) mutable { owner->finished(job, std::move(outcome)); });
  std::lock_guard lock(job->mutex);
  job->done = true;
  job->ended.notify_all();
}

}  // namespace melvora
