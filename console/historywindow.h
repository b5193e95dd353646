// The History window: every song played from the song list, tonight's and
// earlier nights', newest first (history/historymodel.h), filtered by table
// or title as the host types, and the rows shown exported as CSV.
//
// Not modal, without an owner; one instance, its place and size kept. The
// records are read in the background: until they are in, the window says
// so.
#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace melvora {
class IDialogs;
namespace history {
class HistoryModel;
class HistoryStore;
}  // namespace history
}  // namespace melvora

namespace melvora::console {

class HistoryWindow final : public QWidget {
  Q_OBJECT

 public:
  HistoryWindow(history::HistoryStore& store, IDialogs& dialogs, const QString& settingsFile, QWidget* parent = nullptr);
  ~HistoryWindow() override;

  void showWindow();
  history::HistoryModel& model() { return *model_; }

  // Handlers.
  void Filter_Change();
  void Export_Click();

  QLineEdit* filterText = nullptr;
  QTableView* recordsView = nullptr;
  QLabel* countLabel = nullptr;
  QPushButton* exportButton = nullptr;

 Q_SIGNALS:
  // A CSV export finished (written, or failed and told).
  void exported(bool ok);

 private:
  void showCount();

  IDialogs& dialogs_;
  history::HistoryModel* model_ = nullptr;
};

}  // namespace melvora::console
