// Drive list: the file-system roots a user chooses from ("/" and the
// mounted volumes the user can reach), shown with a readable label.
// driveChanged is raised when the user picks another one.
#pragma once

#include <QComboBox>

namespace melvora {

class DriveListBox : public QComboBox {
  Q_OBJECT

 public:
  explicit DriveListBox(QWidget* parent = nullptr);

  // Root path of the chosen drive ("/" or a mount point).
  QString drive() const;
  // Chooses a drive from program code without raising driveChanged.
  void setDrive(const QString& rootPath);

 Q_SIGNALS:
  void driveChanged(const QString& rootPath);
};

}  // namespace melvora
