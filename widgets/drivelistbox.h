// Drive list: the file-system roots a user chooses from ("/" and the
// mounted volumes the user can reach), shown with a readable label.
// driveChanged is raised when the user picks another one. The list is read
// again each time it drops down, so a stick plugged in later shows up.
#pragma once

#include "platform/volumes.h"

#include <QComboBox>

#include <vector>

namespace melvora {

class DriveListBox : public QComboBox {
  Q_OBJECT

 public:
  // Empty until start(); the list is read from `volumes`.
  explicit DriveListBox(IVolumes& volumes, QWidget* parent = nullptr);

  // Reads the volumes and shows the one that holds `folder`.
  void start(const QString& folder);

  // Root path of the chosen drive ("/" or a mount point).
  QString drive() const;
  // The drive shown before the user's last pick (to go back to it when the
  // new one cannot be read).
  QString previousDrive() const { return previous_; }
  // Chooses a drive from program code without raising driveChanged. A root
  // that is not in the list is added to it.
  void setDrive(const QString& rootPath);

  // Replaces the volumes shown (those of the service by default); the
  // chosen drive stays when it is still there.
  void setVolumes(std::vector<Volume> volumes);
  const std::vector<Volume>& volumes() const { return volumes_; }
  // Whether the list re-reads the service's volumes when it drops down.
  void setAutoRefresh(bool on) { autoRefresh_ = on; }

  void showPopup() override;

 Q_SIGNALS:
  void driveChanged(const QString& rootPath);

 private:
  void fill();
  void onActivated(int index);

  IVolumes& source_;
  std::vector<Volume> volumes_;
  QString shown_;
  QString previous_;
  bool autoRefresh_ = true;
};

}  // namespace melvora
