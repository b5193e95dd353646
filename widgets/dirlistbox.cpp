/*
 * Shows a folder tree flattened into one list. Each fill rebuilds every row: the root and each
 * parent of the current folder, marked open, then the current folder's subfolders, marked closed
 * and one level deeper. Each row carries its full path, depth and open flag in item data. setPath
 * and refresh read subfolders through the IFolderReader and call fill. Opening a row by
 * double-click or Enter goes through openRow back into setPath. The delegate indents rows by
 * depth, and theme icons replace a blank placeholder after the first paint.
 */
#include "widgets/dirlistbox.h"

#include "common/pathcodec.h"
#include "platform/folderreader.h"

#include <QApplication>
#include <QKeyEvent>
#include <QStyle>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QTimer>

#include <utility>

namespace melvora {

namespace {

// Per-row data read by the delegate, entryPath and useThemeIcons.
constexpr int kPathRole = Qt::UserRole + 1;
constexpr int kDepthRole = Qt::UserRole + 2;
constexpr int kOpenRole = Qt::UserRole + 3;

// Each entry stands indented by its depth in the tree, icon and all.
class IndentDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem shifted(option);
    // Moving the left edge shifts icon and text together.
    shifted.rect.setLeft(option.rect.left() + indent(option, index));
    QStyledItemDelegate::paint(painter, shifted, index);
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // Widened by the same amount so the indented text is not clipped.
    return QStyledItemDelegate::sizeHint(option, index) + QSize(indent(option, index), 0);
  }

 private:
  static int indent(const QStyleOptionViewItem& option, const QModelIndex& index) {
    // Multiplying before dividing keeps small depths visible: depth 3 with a 15 px font gives
    // 3·15·2/3 = 30 px, depth 1 gives 10 px.
    return index.data(kDepthRole).toInt() * option.fontMetrics.height() * 2 / 3;
  }
};

}  // namespace

DirListBox::DirListBox(IFolderReader& folders, QWidget* parent) : QListWidget(parent), folders_(folders) {
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setItemDelegate(new IndentDelegate(this));
  connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) { openRow(row(item)); });
  // A transparent icon of the small-icon size keeps rows the same width and height before the
  // theme icons arrive.
  const int side = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
  QPixmap blank(side, side);
  blank.fill(Qt::transparent);
  openIcon_ = closedIcon_ = QIcon(blank);
}

void DirListBox::paintEvent(QPaintEvent* event) {
  QListWidget::paintEvent(event);
  // std::exchange sets the flag and returns its old value, so only the first paint schedules the
  // lookup; the zero timer runs it after this paint has finished.
  if (!std::exchange(themeIconsAsked_, true)) QTimer::singleShot(0, this, &DirListBox::useThemeIcons);
}

void DirListBox::useThemeIcons() {
  openIcon_ = style()->standardIcon(QStyle::SP_DirOpenIcon, nullptr, this);
  closedIcon_ = style()->standardIcon(QStyle::SP_DirClosedIcon, nullptr, this);
  // Rows already filled get the new icons by their open flag.
  for (int row = 0; row < count(); ++row) {
    QListWidgetItem* it = item(row);
    it->setIcon(it->data(kOpenRole).toBool() ? openIcon_ : closedIcon_);
  }
}

QString DirListBox::path() const { return path_; }

QString DirListBox::entryPath(int row) const {
  const QListWidgetItem* it = item(row);
  return it != nullptr ? it->data(kPathRole).toString() : QString();
}

bool DirListBox::setPath(const QString& path) {
  const QString target = cleanFolderPath(path);
  std::optional<QStringList> subfolders = folders_.entries(target, EntryKind::Folders);
  // On failure path_ and the rows stay as they were.
  if (!subfolders) return false;
  const bool changed = target != path_;
  path_ = target;
  // The list is refilled even for the same folder, but pathChanged is raised only when the folder
  // differs.
  fill(*subfolders);
  if (changed) Q_EMIT pathChanged(path_);
  return true;
}

void DirListBox::refresh() {
  std::optional<QStringList> subfolders = folders_.entries(path_, EntryKind::Folders);
  // An unreadable folder still shows its parents, with no subfolders.
  fill(subfolders.value_or(QStringList()));
}

void DirListBox::fill(const QStringList& subfolders) {
  clear();
  // The parents from the root down, then the current folder.
  QStringList parts = path_.split(u'/', Qt::SkipEmptyParts);
  // For "/usr/share/fonts" the rows are "/" at depth 0, "usr" 1, "share" 2 and "fonts" 3, then the
  // subfolders at depth 4. At "/" the current row is 0 and subfolders sit at depth 1.
  QString at = QStringLiteral("/");
  auto add = [&](const QString& text, const QString& folder, bool open, int depth) {
    auto* it = new QListWidgetItem(open ? openIcon_ : closedIcon_, displayPath(text));
    it->setData(kPathRole, folder);
    it->setData(kDepthRole, depth);
    it->setData(kOpenRole, open);
    it->setToolTip(displayPath(folder));
    addItem(it);
  };
  add(QStringLiteral("/"), at, true, 0);
  int depth = 0;
  for (const QString& part : parts) {
    at = childPath(at, part);
    add(part, at, true, ++depth);
  }
  // The last parent row is the current folder itself.
  const int currentRow = count() - 1;
  for (const QString& name : subfolders) add(name, childPath(path_, name), false, depth + 1);
  setCurrentRow(currentRow);
  scrollToItem(item(currentRow));
}

void DirListBox::openRow(int row) {
  const QString folder = entryPath(row);
  // No row or the folder already shown does nothing, so no re-read.
  if (folder.isEmpty() || folder == path_) return;
  if (!setPath(folder)) Q_EMIT openFailed(folder);
}

void DirListBox::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // Accepted so the key goes no further up to the parent widgets.
    openRow(currentRow());
    event->accept();
    return;
  }
  QListWidget::keyPressEvent(event);
}

bool DirListBox::event(QEvent* event) {
  // Enter belongs to this list (it opens a folder), not to a window-wide
  // shortcut or default button.
  if (event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      // Accepting the override makes the key arrive here as a key press, where keyPressEvent
      // handles it.
      event->accept();
      return true;
    }
  }
  return QListWidget::event(event);
}

}  // namespace melvora
