/*
 * Shows a combo box over a list of volumes kept in volumes_, with shown_ holding the root path of
 * the chosen one. start, setDrive and setVolumes change the list or the choice and then call fill,
 * which rebuilds the items with signals blocked. Only a user activation through onActivated
 * changes shown_ by choice and raises driveChanged, keeping the old root in previous_.
 */
#include "widgets/drivelistbox.h"

#include "common/pathcodec.h"

#include <QSignalBlocker>

namespace melvora {

DriveListBox::DriveListBox(IVolumes& volumes, QWidget* parent) : QComboBox(parent), source_(volumes) {
  setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  connect(this, &QComboBox::activated, this, &DriveListBox::onActivated);
}

void DriveListBox::start(const QString& folder) {
  volumes_ = source_.list();
  shown_ = volumeOf(volumes_, folder);
  fill();
}

QString DriveListBox::drive() const { return shown_; }

void DriveListBox::setDrive(const QString& rootPath) {
  const bool known = std::any_of(volumes_.begin(), volumes_.end(),
                                 [&](const Volume& v) { return v.rootPath == rootPath; });
  // An unknown root is listed with its path as its label.
  if (!known) volumes_.push_back({rootPath, rootPath});
  shown_ = rootPath;
  fill();
}

void DriveListBox::setVolumes(std::vector<Volume> volumes) {
  volumes_ = std::move(volumes);
  const bool stillThere = std::any_of(volumes_.begin(), volumes_.end(),
                                      [&](const Volume& v) { return v.rootPath == shown_; });
  // A drive that went away stays shown until the user picks another, as the
  // folder list still stands on it.
  if (!stillThere && !shown_.isEmpty()) volumes_.push_back({shown_, shown_});
  fill();
}

void DriveListBox::showPopup() {
  // Re-read just before dropping down, so the popup shows volumes present now.
  if (autoRefresh_) setVolumes(source_.list());
  QComboBox::showPopup();
}

void DriveListBox::fill() {
  // Keeps clear and setCurrentIndex from raising the box's index signals.
  const QSignalBlocker quiet(this);
  clear();
  int current = -1;
  for (const Volume& v : volumes_) {
    // The row about to be added; stays -1 when nothing matches, leaving the box blank.
    if (v.rootPath == shown_) current = count();
    addItem(displayPath(v.label), v.rootPath);
    setItemData(count() - 1, displayPath(v.rootPath), Qt::ToolTipRole);
  }
  setCurrentIndex(current);
}

void DriveListBox::onActivated(int index) {
  const QString root = itemData(index).toString();
  // Re-picking the shown drive changes nothing, so previous_ moves only on a real switch.
  if (root.isEmpty() || root == shown_) return;
  previous_ = shown_;
  shown_ = root;
  Q_EMIT driveChanged(root);
}

}  // namespace melvora
