// The search window "Search Item": the left half picks a folder and a
// file-name pattern and runs the disk search into the result list; the
// right half narrows the results by typed text into the match list, shows
// the file last clicked in either list and queues it for a table in the
// main window's song list.
//
// The controls by their names, and what the operator sees:
//   Drive1, Dir1   the drive and folder to search     Text1 the folder searched
//   Text2 the pattern ("*.avi")   Combo1 the patterns to choose from
//   Command1 "Search From Disk"   ListView1 the results   Command4 "&Clear List"
//   Text3 the file chosen   ListView2 the matches   Label1 "Search "   Text5 the text to look for
//   Command2 "Search"   Check1 "Auto Search"   Command3 "Add To List"
//   Text4 the chosen file's path, below the window: never seen
//
// One instance, shown without an owner. Its controls exist only while it
// is loaded: showWindow() loads it (design values, then Form_Load) when
// needed and brings it to the front; closing it discards every control and
// its contents, so the next show starts afresh.
//
// Handlers are public so that tests can drive them as the events would.
#pragma once

#include "queue/songqueue.h"
#include "search/disksearch.h"
#include "search/resultfilter.h"

#include <QWidget>

#include <cstdint>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace melvora {

class DirListBox;
class DriveListBox;
class IDialogs;
class IFolderReader;
class IVolumes;
class ReportListModel;
class ReportListView;

class Form2 : public QWidget {
  Q_OBJECT

 public:
  // The folder lists read through `folders` and `volumes` and start, at
  // every load, on the reader's start folder, and the folder box with them:
  // what the box shows is what a search searches.
  Form2(queue::SongQueue& songs, IDialogs& dialogs, IFolderReader& folders, IVolumes& volumes,
        QWidget* parent = nullptr);
  ~Form2() override;

  // Loads the window if it is not loaded, shows it and brings it to the front.
  void showWindow();
  bool isLoaded() const { return content_ != nullptr; }

  // The disk search into the result list (search/disksearch.h).
  void FindFilesAPI(QString& path, const QString& SearchStr, std::int64_t& FileCount, std::int64_t& DirCount);

  void Form_Load();
  void Drive1_Change();
  void Dir1_Change();
  void Combo1_Click();
  void Command1_Click();
  void Command4_Click();
  void Command2_Click();
  void Text5_Change();
  void ListView1_ItemClick(int item);
  void ListView2_ItemClick(int item);
  void Command3_Click();

  // Controls, present while loaded (null otherwise).
  DriveListBox* Drive1 = nullptr;
  DirListBox* Dir1 = nullptr;
  QLineEdit* Text1 = nullptr;
  QLineEdit* Text2 = nullptr;
  QComboBox* Combo1 = nullptr;
  QPushButton* Command1 = nullptr;
  ReportListView* ListView1 = nullptr;
  QPushButton* Command4 = nullptr;
  QLineEdit* Text3 = nullptr;
  ReportListView* ListView2 = nullptr;
  QLabel* Label1 = nullptr;
  QLineEdit* Text5 = nullptr;
  QPushButton* Command2 = nullptr;
  QCheckBox* Check1 = nullptr;
  QPushButton* Command3 = nullptr;
  QLineEdit* Text4 = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void load();
  void unload();
  void runFilter();
  void choose(const QString& name, const QString& path);
  void paintProgress();

  queue::SongQueue& songs_;
  IDialogs& dialogs_;
  IFolderReader& folders_;
  IVolumes& volumes_;
  QWidget* content_ = nullptr;  // parent of every control while loaded
  ReportListModel* results_ = nullptr;
  ReportListModel* matches_ = nullptr;
  ResultFilter filter_;
  DiskSearchResult lastSearch_;
  // The file last clicked in either list, exactly: "Add To List" queues it.
  QString chosenName_;
  QString chosenPath_;
  QString shownDrive_;
};

}  // namespace melvora
