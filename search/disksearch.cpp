#include "search/disksearch.h"

#include "rows/reportlistmodel.h"
#include "rows/rowappender.h"
#include "platform/fileenumeration.h"

#include "common/pathcodec.h"
#include "common/wildcard.h"

#include <QElapsedTimer>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace melvora {

namespace {

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c; }

bool isAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

void appendDecoded(QString& to, std::string_view name) {
  if (isAscii(name))
    to.append(QLatin1StringView(name.data(), qsizetype(name.size())));
  else
    to.append(pathFromBytes(QByteArrayView(name.data(), qsizetype(name.size()))));
}

// The pattern (common/wildcard.h). Plain ASCII names and patterns are
// matched on their bytes, with two shortcuts that give the same answers:
// a pattern of only "*" (with or without a closing ".*") matches every name,
// and "*" followed by a fixed ending such as "*.avi" compares that ending.
// Other names go through the rule on their decoded text.
class Pattern {
 public:
  explicit Pattern(const QString& pattern) : text_(pattern) {
    const QByteArray bytes = pattern.toUtf8();
    ascii_ = isAscii(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    if (!ascii_) return;
    for (char c : bytes) lowered_.push_back(asciiLower(c));
    std::string_view body(lowered_);
    if (body.ends_with(".*")) body.remove_suffix(2);
    if (!body.empty() && body.find_first_not_of('*') == std::string_view::npos) {
      all_ = true;  // "*", "*.*"
    } else if (lowered_.size() > 1 && lowered_[0] == '*' && lowered_.find_first_of("*?", 1) == std::string::npos) {
      ending_ = lowered_.substr(1);
    }
  }

  bool matches(std::string_view name) const {
    if (all_) return true;
    if (ascii_ && isAscii(name)) {
      if (!ending_.empty()) {
        if (name.size() < ending_.size()) return false;
        const std::size_t at = name.size() - ending_.size();
        for (std::size_t i = 0; i < ending_.size(); ++i)
          if (asciiLower(name[at + i]) != ending_[i]) return false;
        return true;
      }
      // The pattern is lowered already.
      return matchesPattern(name, std::string_view(lowered_), [](char p, char n) { return p == asciiLower(n); });
    }
    return matchesPattern(pathFromBytes(QByteArrayView(name.data(), qsizetype(name.size()))), text_);
  }

 private:
  QString text_;
  std::string lowered_;
  std::string ending_;
  bool ascii_ = false;
  bool all_ = false;
};

// Folders read ahead of the walk on a few threads; the walk (on the GUI
// thread) only takes finished listings, so a slow or stuck folder never
// stops it from showing its progress. The walk submits the subfolders of
// each folder it enters as one batch; every batch comes before all that is
// pending (the walk is depth first), so readers take the newest batch from
// its front, which is always the next folder the walk needs. Readers stay
// at most kAhead folders ahead, except for the one the walk waits for.
class ReadAhead {
 public:
  struct Slot {
    QByteArray path;  // full path, ending "/"
    FolderListing listing;
    bool done = false;
    bool folder = false;  // known to be a folder (not an entry that could not be looked at)
  };

  explicit ReadAhead(dev_t enterPseudo) : enterPseudo_(enterPseudo) {
    try {
      for (int i = 0; i < kReaders; ++i) readers_.emplace_back([this] { readLoop(); });
    } catch (const std::system_error&) {
      // No more threads to be had: fewer readers, or the walk reads alone.
    }
  }

  ~ReadAhead() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
      batches_.clear();
    }
    work_.notify_all();
    for (std::thread& reader : readers_) reader.join();
  }

  void submit(Slot* const* begin, Slot* const* end) {
    if (begin == end) return;
    std::lock_guard lock(mutex_);
    batches_.emplace_back(begin, end);
    // As many readers as there are folders, not all of them for one or two.
    for (auto woken = std::min<std::ptrdiff_t>(idle_, end - begin); woken > 0; --woken) work_.notify_one();
  }

  // Returns once the slot's listing is there; `tick` runs every 100 ms
  // while it is still being read (a slow disk or share), and returning
  // false gives up the wait (the slot stays unread; the walk must end).
  template <class Tick>
  void wait(Slot* slot, Tick&& tick) {
    if (readers_.empty()) {
      if (!alone_) alone_ = std::make_unique<FolderReadContext>(enterPseudo_);
      auto& front = batches_.back();
      ++front.first;
      if (front.first == front.second) batches_.pop_back();
      alone_->read(slot->path, slot->listing);
      slot->done = true;
      return;
    }
    std::unique_lock lock(mutex_);
    waitingFor_ = slot;
    if (!slot->done && idle_ > 0) work_.notify_one();  // readers may be held back by kAhead
    while (!done_.wait_for(lock, std::chrono::milliseconds(100), [&] { return slot->done; })) {
      lock.unlock();
      const bool goOn = tick();
      lock.lock();
      if (!goOn) {
        waitingFor_ = nullptr;
        return;
      }
    }
    waitingFor_ = nullptr;
    if (ahead_-- == kAhead && idle_ > 0) work_.notify_one();
  }

 private:
  static constexpr int kReaders = 8;  // several reads in flight: what a cold disk needs
  static constexpr int kAhead = 512;

  void readLoop() {
    FolderReadContext context(enterPseudo_);
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      work_.wait(lock, [&] {
        return stop_ || (!batches_.empty() && (ahead_ < kAhead || *batches_.back().first == waitingFor_));
      });
      --idle_;
      if (stop_) return;
      auto& front = batches_.back();
      Slot* slot = *front.first++;
      if (front.first == front.second) batches_.pop_back();
      ++ahead_;
      lock.unlock();
      context.read(slot->path, slot->listing);
      lock.lock();
      slot->done = true;
      if (waitingFor_ == slot) done_.notify_one();
    }
  }

  dev_t enterPseudo_;
  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable done_;
  std::vector<std::pair<Slot* const*, Slot* const*>> batches_;
  Slot* waitingFor_ = nullptr;
  int ahead_ = 0;  // listings read and not yet taken, or being read
  int idle_ = 0;
  bool stop_ = false;
  std::vector<std::thread> readers_;
  std::unique_ptr<FolderReadContext> alone_;
};

// The real folders entered: open addressing over (device, inode); inode 0
// is no real file's, so it marks a free place.
class FolderSet {
 public:
  bool contains(dev_t device, ino_t inode) const {
    if (places_.empty()) return false;
    if (inode == 0) inode = ino_t(-1);
    const std::size_t mask = places_.size() - 1;
    for (std::size_t at = hash(device, inode) & mask;; at = (at + 1) & mask) {
      const Place& place = places_[at];
      if (place.inode == 0) return false;
      if (place.device == device && place.inode == inode) return true;
    }
  }

  // False when the folder is in the set already.
  bool insert(dev_t device, ino_t inode) {
    if ((size_ + 1) * 2 > places_.size()) grow();
    const std::size_t mask = places_.size() - 1;
    for (std::size_t at = hash(device, inode) & mask;; at = (at + 1) & mask) {
      Place& place = places_[at];
      if (place.inode == 0) {
        place = {device, inode == 0 ? ino_t(-1) : inode};
        ++size_;
        return true;
      }
      if (place.device == device && place.inode == (inode == 0 ? ino_t(-1) : inode)) return false;
    }
  }

 private:
  struct Place {
    dev_t device = 0;
    ino_t inode = 0;
  };
  static std::size_t hash(dev_t device, ino_t inode) {
    std::uint64_t h = (std::uint64_t(inode) ^ (std::uint64_t(device) << 32)) * 0x9E3779B97F4A7C15ull;
    return std::size_t(h ^ (h >> 29));
  }
  void grow() {
    std::vector<Place> old = std::move(places_);
    places_.assign(old.empty() ? 1024 : old.size() * 2, Place());
    size_ = 0;
    for (const Place& place : old)
      if (place.inode != 0) insert(place.device, place.inode);
  }
  std::vector<Place> places_;
  std::size_t size_ = 0;
};

// An error that says a folder is there and cannot be read, not that
// there is no folder (a dangling link, an entry gone meanwhile).
bool isReadError(int error) {
  return error != 0 && error != ENOENT && error != ENOTDIR && error != ELOOP && error != ENAMETOOLONG &&
         error != EMFILE && error != ENFILE;
}

class Walker {
 public:
  Walker(DiskWalkSink& sink, const QString& pattern, std::int64_t& files, std::int64_t& dirs, int progressEveryMs)
      : sink_(sink), pattern_(pattern), files_(files), dirs_(dirs), progressEveryMs_(progressEveryMs) {}

  DiskSearchResult run(const QString& folder) {
    const QByteArray path = pathToBytes(folder);
    struct stat info;
    if (path.contains('\0') || stat(path.constData(), &info) != 0) {
      result_.startError = path.contains('\0') ? EINVAL : errno;
      return result_;
    }
    // Declared before the readers, which may still fill it when a stopped
    // walk gives up waiting.
    ReadAhead::Slot root;
    root.path = path;
    root.folder = true;
    // A search that starts inside a pseudo file system may walk that one.
    ReadAhead reader(info.st_dev);
    timer_.start();
    ReadAhead::Slot* const start[] = {&root};
    reader.submit(std::begin(start), std::end(start));
    reader.wait(&root, [this] { return tick(); });
    if (stopped_) {
      result_.stopped = true;
      return result_;
    }
    took(root);
    if (!root.listing.opened) {
      result_.startError = root.listing.error;
      return result_;
    }
    result_.startReadable = true;
    visited_.insert(root.listing.device, root.listing.inode);
    enter(reader, root.listing, path, folder);

    while (!stopped_) {
      if (frames_.empty()) {
        if (!startLinkRound(reader)) break;
        continue;
      }
      Frame& frame = frames_.back();
      if (frame.next == frame.order.size()) {
        frames_.pop_back();
        continue;
      }
      const std::size_t at = frame.next++;
      ReadAhead::Slot* slot = frame.order[at];
      reader.wait(slot, [this] { return tick(); });
      if (stopped_) break;
      took(*slot);
      const FolderListing& listing = slot->listing;
      // The first route in the walk's order to a folder is the one walked.
      if (listing.opened && !listing.skipped && visited_.insert(listing.device, listing.inode)) {
        QString text;
        if (frame.texts.empty()) {
          const std::string_view name(slot->path.constData() + frame.pathBytes,
                                      std::size_t(slot->path.size() - frame.pathBytes - 1));
          text = frame.text;
          appendDecoded(text, name);
          text.append(u'/');
        } else {
          text = std::move(frame.texts[at]);
        }
        enter(reader, listing, slot->path, text);  // may add a frame
      }
      slot->listing = FolderListing();
      showProgress();
    }
    result_.stopped = stopped_;
    return result_;
  }

 private:
  // The subfolders of one folder, or one round of links, in walk order.
  struct Frame {
    std::unique_ptr<ReadAhead::Slot[]> owned;
    std::vector<ReadAhead::Slot*> order;
    std::size_t next = 0;
    qsizetype pathBytes = 0;
    QString text;                // the folder's text, for subfolders
    std::vector<QString> texts;  // each slot's own text, for a round of links
  };
  // A link to a folder, waiting until the real folders are walked.
  struct Link {
    QByteArray path;
    QString text;
    dev_t device;
    ino_t inode;
  };

  bool tick() {
    showProgress();
    return !stopped_;
  }

  void showProgress() {
    if (stopped_ || (progressEveryMs_ > 0 && !timer_.hasExpired(progressEveryMs_))) return;
    if (!sink_.progress()) stopped_ = true;
    timer_.start();
  }

  // What a finished read says about the folder beyond its entries.
  void took(const ReadAhead::Slot& slot) {
    const FolderListing& listing = slot.listing;
    if (listing.outOfHandles) ++result_.foldersNotOpened;
    if ((!listing.opened && slot.folder && isReadError(listing.error)) ||
        (listing.opened && listing.entriesUnreachable && !visited_.contains(listing.device, listing.inode))) {
      ++result_.foldersUnreadable;
      sink_.unreadable(QByteArrayView(slot.path), listing.opened ? EACCES : listing.error);
    }
  }

  // The links met so far, in the order they were met, as the next stretch
  // of the walk; false when none leads anywhere new.
  bool startLinkRound(ReadAhead& reader) {
    std::erase_if(links_, [this](const Link& link) { return visited_.contains(link.device, link.inode); });
    if (links_.empty()) return false;
    Frame frame;
    frame.owned = std::make_unique<ReadAhead::Slot[]>(links_.size());
    frame.order.reserve(links_.size());
    frame.texts.reserve(links_.size());
    for (std::size_t i = 0; i < links_.size(); ++i) {
      ReadAhead::Slot& slot = frame.owned[i];
      slot.path = std::move(links_[i].path);
      slot.folder = true;
      frame.texts.push_back(std::move(links_[i].text));
      frame.order.push_back(&slot);
    }
    links_.clear();
    frames_.push_back(std::move(frame));
    const auto& order = frames_.back().order;
    reader.submit(order.data(), order.data() + order.size());
    return true;
  }

  // Hands a folder's matching files to the sink, queues its subfolders and
  // puts its links to folders aside.
  void enter(ReadAhead& reader, const FolderListing& listing, const QByteArray& path, const QString& text) {
    names_.clear();
    std::size_t subfolders = 0;
    std::size_t link = 0;
    for (std::size_t i = 0; i < listing.size(); ++i) {
      switch (listing.kinds[i]) {
        case FolderListing::Kind::File:
          if (pattern_.matches(listing.name(i))) names_.push_back(listing.name(i));
          break;
        case FolderListing::Kind::LinkedFolder: {
          ++dirs_;
          const FolderListing::Target target = listing.linkTargets[link++];
          if (visited_.contains(target.device, target.inode)) break;  // walked already: no need to read it
          const std::string_view name = listing.name(i);
          Link waiting{path, text, target.device, target.inode};
          waiting.path.append(name.data(), qsizetype(name.size())).append('/');
          appendDecoded(waiting.text, name);
          waiting.text.append(u'/');
          links_.push_back(std::move(waiting));
          break;
        }
        case FolderListing::Kind::Folder:
        case FolderListing::Kind::Unreadable:
          ++subfolders;
          ++dirs_;
          break;
      }
    }
    files_ += std::int64_t(names_.size());
    result_.rowsAdded += std::int64_t(names_.size());
    sink_.folder(WalkedFolder{QByteArrayView(path), text, listing.device, listing.inode, listing.modified, names_});
    if (subfolders == 0) return;
    Frame frame;
    frame.owned = std::make_unique<ReadAhead::Slot[]>(subfolders);
    frame.order.reserve(subfolders);
    frame.pathBytes = path.size();
    frame.text = text;
    std::size_t at = 0;
    for (std::size_t i = 0; i < listing.size(); ++i) {
      const FolderListing::Kind kind = listing.kinds[i];
      if (kind != FolderListing::Kind::Folder && kind != FolderListing::Kind::Unreadable) continue;
      ReadAhead::Slot& slot = frame.owned[at++];
      const std::string_view name = listing.name(i);
      slot.path.reserve(path.size() + qsizetype(name.size()) + 1);
      slot.path.append(path).append(name.data(), qsizetype(name.size())).append('/');
      slot.folder = kind == FolderListing::Kind::Folder;
      frame.order.push_back(&slot);
    }
    frames_.push_back(std::move(frame));
    const auto& order = frames_.back().order;
    reader.submit(order.data(), order.data() + order.size());
  }

  DiskWalkSink& sink_;
  Pattern pattern_;
  std::int64_t& files_;
  std::int64_t& dirs_;
  int progressEveryMs_;
  QElapsedTimer timer_;
  DiskSearchResult result_;
  bool stopped_ = false;
  std::vector<std::string_view> names_;
  std::vector<Frame> frames_;
  std::vector<Link> links_;
  FolderSet visited_;
};

// The search window's rows: one per matching file, in the walk's order.
class RowSink final : public DiskWalkSink {
 public:
  RowSink(ReportListModel& list, const std::function<void()>& progress) : list_(list), progress_(progress) {}

  void folder(const WalkedFolder& folder) override {
    if (folder.files.empty()) return;
    const quint32 id = list_.addFolder(folder.text);
    for (const std::string_view name : folder.files) addRow(id, folder.text, name);
  }

  bool progress() override {
    if (!progress_) return true;
    list_.publish();  // the rows so far reach the views
    progress_();
    return true;
  }

 private:
  void addRow(quint32 folder, const QString& folderText, std::string_view name) {
    std::string_view shown = name;
    while (!shown.empty() && shown.back() == ' ') shown.remove_suffix(1);
    if (shown.size() == name.size()) {
      if (isAscii(name))
        list_.addFileRow(folder, QLatin1StringView(name.data(), qsizetype(name.size())));
      else
        list_.addFileRow(folder, pathFromBytes(QByteArrayView(name.data(), qsizetype(name.size()))));
      return;
    }
    // The path keeps the real name (it may end in spaces); only the shown
    // name drops them.
    const QString real = pathFromBytes(QByteArrayView(name.data(), qsizetype(name.size())));
    const qsizetype spaces = qsizetype(name.size() - shown.size());
    list_.addRow({QString::number(list_.count() + 1), QStringView(real).chopped(spaces), folderText + real});
  }

  RowAppender list_;
  const std::function<void()>& progress_;
};

}  // namespace

DiskSearchResult walkDisk(const QString& folder, const QString& pattern, DiskWalkSink& sink,
                          std::int64_t& fileCount, std::int64_t& dirCount, int progressEveryMs) {
  QString path = folder;
  if (!path.endsWith(u'/')) path.append(u'/');
  return Walker(sink, pattern, fileCount, dirCount, progressEveryMs).run(path);
}

DiskSearchResult runDiskSearch(ReportListModel& list, QString& path, const QString& SearchStr,
                               std::int64_t& FileCount, std::int64_t& DirCount,
                               const std::function<void()>& progress, int progressEveryMs) {
  if (!path.endsWith(u'/')) path.append(u'/');
  RowSink rows(list, progress);
  return walkDisk(path, SearchStr, rows, FileCount, DirCount, progressEveryMs);
}

void FindFilesAPI(ReportListModel& list, QString& path, const QString& SearchStr, std::int64_t& FileCount,
                  std::int64_t& DirCount) {
  runDiskSearch(list, path, SearchStr, FileCount, DirCount);
}

}  // namespace melvora
