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

class FolderWatcher final : public QObject {
  Q_OBJECT

 public:
  explicit FolderWatcher(QObject* parent = nullptr);
  ~FolderWatcher() override;
  FolderWatcher(const FolderWatcher&) = delete;
  FolderWatcher& operator=(const FolderWatcher&) = delete;

  // Watches this folder instead of the one before. False when it cannot be
  // watched (missing, unreadable, out of watches); nothing is watched then.
  bool watch(const QString& folder);
  void stop();
  QString folder() const { return folder_; }

 Q_SIGNALS:
  void changed();

 private:
  void readEvents();

  int fd_ = -1;
  int watch_ = -1;
  QString folder_;
  QSocketNotifier* notifier_ = nullptr;
  QTimer* settle_ = nullptr;
};

}  // namespace melvora
