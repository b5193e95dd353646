// Tells when the entries of one folder change: a file made, removed or
// renamed there, or the folder itself removed or moved. The folder is named
// as common/pathcodec.h holds it; inotify is handed its bytes, so a folder
// whose name is not UTF-8 is watched too (QFileSystemWatcher cannot).
//
// A burst of changes (a folder copied in) comes out as one `changed`, a
// moment after the first of them, and again for what follows: the owner
// re-reads the folder a few times, never once per file.
#pragma once

#include <QObject>
#include <QString>

class QSocketNotifier;
class QTimer;

namespace melvora {

// One watch, on one folder at a time, owned by the widget that follows it.
class FolderWatcher : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // Watches this folder instead of the one before. False when it cannot be
  // watched (missing, unreadable, out of watches); nothing is watched then.
  virtual bool watch(const QString& folder) = 0;
  virtual void stop() = 0;
  virtual QString folder() const = 0;

 Q_SIGNALS:
  void changed();
};

// Makes the watches; the lists get theirs through it.
class IFolderWatching {
 public:
  virtual ~IFolderWatching() = default;
  // A watch owned by `parent`, watching nothing yet.
  virtual FolderWatcher* newWatcher(QObject* parent) = 0;
};

// The real watch: inotify.
class InotifyFolderWatcher final : public FolderWatcher {
  Q_OBJECT

 public:
  explicit InotifyFolderWatcher(QObject* parent = nullptr);
  ~InotifyFolderWatcher() override;
  InotifyFolderWatcher(const InotifyFolderWatcher&) = delete;
  InotifyFolderWatcher& operator=(const InotifyFolderWatcher&) = delete;

  bool watch(const QString& folder) override;
  void stop() override;
  QString folder() const override { return folder_; }

 private:
  void readEvents();

  int fd_ = -1;
  int watch_ = -1;
  QString folder_;
  QSocketNotifier* notifier_ = nullptr;
  QTimer* settle_ = nullptr;
};

class InotifyFolderWatching final : public IFolderWatching {
 public:
  FolderWatcher* newWatcher(QObject* parent) override { return new InotifyFolderWatcher(parent); }
};

}  // namespace melvora
