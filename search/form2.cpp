/*
 * The "Search Item" window builds all its controls inside one content widget when it loads and
 * deletes them all when it closes. Every handler therefore checks isLoaded first. Command1 runs
 * the disk search from the folder in Text1 with the pattern in Text2, repainting while it works,
 * then reports an empty or incomplete result. Text5 filters the results into the match list. A
 * click in either list records a chosen file, and Command3 queues it with the table the user
 * types.
 */
#include "search/form2.h"

#include "common/appinfo.h"
#include "common/pathcodec.h"
#include "common/textrules.h"
#include "widgets/dirlistbox.h"
#include "widgets/drivelistbox.h"
#include "rows/reportlistmodel.h"
#include "widgets/placement.h"
#include "widgets/queuesong.h"
#include "widgets/reportlistview.h"
#include "platform/dialogs.h"
#include "search/disksearch.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <utility>

namespace melvora {

namespace {

// Column 0 of both lists is "NO", so the name and path sit at columns 1 and 2.
constexpr int kNameColumn = 1;
constexpr int kPathColumn = 2;

// Positions and sizes are in twips, as in the design.
void place(QWidget* control, int left, int top, int width, int height) {
  placeInTwips(*control, left, top, width, height);
}

QFont boldTwelve(const QFont& base) {
  QFont font = base;
  font.setPointSize(12);
  font.setBold(true);
  return font;
}

}  // namespace

// No control is created here; load builds them the first time showWindow runs.
Form2::Form2(queue::SongQueue& songs, IDialogs& dialogs, IFolderReader& folders, IVolumes& volumes, QWidget* parent)
    : QWidget(parent, Qt::Window),
      songs_(songs),
      dialogs_(dialogs),
      folders_(folders),
      volumes_(volumes) {
  // Fixed size: minimise on, maximise off.
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("Search Item"));
  setFixedSize(twips(12825), twips(5760));
  setObjectName(QStringLiteral("Form2"));
}

Form2::~Form2() = default;

// The window is centred only on a fresh load or when hidden, so a window already on screen keeps
// its place.
void Form2::showWindow() {
  const bool fresh = !isLoaded();
  if (fresh) load();
  if (fresh || !isVisible()) centreOnScreen(*this, screen());
  bringToFront(*this);
}

void Form2::load() {
  content_ = new QWidget(this);
  content_->setGeometry(0, 0, twips(12825), twips(5760));
  QWidget* c = content_;

  // On the start folder (the root when it cannot be read) and its drive.
  const QString start = folders_.startFolder();
  Drive1 = new DriveListBox(volumes_, c);
  place(Drive1, 120, 240, 5175, 315);
  Drive1->start(start);
  Dir1 = new DirListBox(folders_, c);
  place(Dir1, 120, 720, 5175, 1215);
  // If the start folder cannot be set, the folder list falls back to the root.
  if (!Dir1->setPath(start)) Dir1->setPath(QStringLiteral("/"));
  Text1 = new QLineEdit(c);
  place(Text1, 120, 2040, 5055, 285);
  Text1->setReadOnly(true);
  // The starting pattern equals the combo's edit text, so the two agree before any choice is made.
  Text2 = new QLineEdit(QStringLiteral("*.avi"), c);
  place(Text2, 120, 2400, 2175, 285);
  Text2->setReadOnly(true);
  Combo1 = new QComboBox(c);
  place(Combo1, 2400, 2400, 975, 315);
  Combo1->setEditable(true);
  // NoInsert keeps typed text out of the pattern list.
  Combo1->setInsertPolicy(QComboBox::NoInsert);
  Combo1->addItems({QStringLiteral("*.avi"), QStringLiteral("*.mpeg"), QStringLiteral("*.dat"), QStringLiteral("*.mp4"),
                    QStringLiteral("*.mpg"), QStringLiteral("*.*"), QStringLiteral("*.cdg"), QStringLiteral("*.zip"),
                    QStringLiteral("*.mkv"), QStringLiteral("*.mp3")});
  Combo1->setEditText(QStringLiteral("*.avi"));
  // Enter in the edit field would pick a matching entry; only a choice
  // from the list may reach the pattern.
  Combo1->lineEdit()->installEventFilter(this);
  Command1 = new QPushButton(QStringLiteral("Search From Disk"), c);
  place(Command1, 3600, 2400, 1695, 375);

  results_ = new ReportListModel(
      {{QStringLiteral("NO"), 500}, {QStringLiteral("FileName"), 5000}, {QStringLiteral("FilePath"), 7000}}, c);
  ListView1 = new ReportListView(results_, c);
  place(ListView1, 120, 2880, 5175, 2175);
  Command4 = new QPushButton(QStringLiteral("&Clear List"), c);
  place(Command4, 120, 5280, 1215, 375);

  Text3 = new QLineEdit(c);
  place(Text3, 5400, 240, 7215, 285);
  Text3->setReadOnly(true);
  // The match list has blank headers but the same column widths as the results.
  matches_ = new ReportListModel({{QString(), 500}, {QString(), 5000}, {QString(), 7000}}, c);
  ListView2 = new ReportListView(matches_, c);
  place(ListView2, 5400, 720, 7215, 3495);
  Label1 = new QLabel(QStringLiteral("Search "), c);
  place(Label1, 5520, 4440, 975, 375);
  Label1->setFont(boldTwelve(font()));
  Text5 = new QLineEdit(c);
  place(Text5, 6480, 4320, 4695, 405);
  Text5->setFont(boldTwelve(font()));
  Command2 = new QPushButton(QStringLiteral("Search"), c);
  place(Command2, 11400, 4320, 1335, 375);
  Check1 = new QCheckBox(QStringLiteral("Auto Search"), c);
  place(Check1, 6480, 4800, 2175, 375);
  Command3 = new QPushButton(QStringLiteral("Add To List"), c);
  place(Command3, 10800, 4920, 1935, 495);
  Command3->setFont(boldTwelve(font()));
  Text4 = new QLineEdit(c);  // below the client area: never seen
  place(Text4, 4920, 6960, 4575, 285);
  Text4->setReadOnly(true);

  const std::pair<QWidget*, const char16_t*> names[] = {
      {Drive1, u"Drive1"},     {Dir1, u"Dir1"},         {Text1, u"Text1"},       {Text2, u"Text2"},
      {Combo1, u"Combo1"},     {Command1, u"Command1"}, {ListView1, u"ListView1"}, {Command4, u"Command4"},
      {Text3, u"Text3"},       {ListView2, u"ListView2"}, {Label1, u"Label1"},   {Text5, u"Text5"},
      {Command2, u"Command2"}, {Check1, u"Check1"},     {Command3, u"Command3"}, {Text4, u"Text4"}};
  for (const auto& [widget, name] : names) widget->setObjectName(QString::fromUtf16(name));
  // No button is auto-default or default, so none of them is pressed implicitly.
  for (QPushButton* button : {Command1, Command4, Command2, Command3}) {
    button->setAutoDefault(false);
    button->setDefault(false);
  }

  // Tab order by the design's tab indexes; the label takes no focus.
  QWidget* const order[] = {Command1, Text1,     Text2,    Text3,  Text4,    Drive1,  Dir1,    ListView1,
                            Combo1,   Text5,     ListView2, Command3, Check1, Command2, Command4};
  // The tab order is chained pairwise, each widget leading to the next in the array.
  for (std::size_t i = 1; i < std::size(order); ++i) QWidget::setTabOrder(order[i - 1], order[i]);

  // The drive shown is remembered so that Drive1_Change can switch back to it on failure.
  shownDrive_ = Drive1->drive();
  connect(Drive1, &DriveListBox::driveChanged, this, [this] { Drive1_Change(); });
  connect(Dir1, &DirListBox::pathChanged, this, [this] { Dir1_Change(); });
  connect(Combo1, &QComboBox::activated, this, [this] { Combo1_Click(); });
  connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
  connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
  connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
  connect(Text5, &QLineEdit::textChanged, this, [this] { Text5_Change(); });
  connect(ListView1, &ReportListView::itemClicked, this, [this](int row) { ListView1_ItemClick(row); });
  connect(ListView2, &ReportListView::itemClicked, this, [this](int row) { ListView2_ItemClick(row); });
  connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });

  content_->show();
  // Form_Load runs last because it reads Dir1, which must exist by then.
  Form_Load();
}

// content_ is nulled before the widgets are deleted, so any handler reached from here on stops at
// its isLoaded check.
void Form2::unload() {
  if (!content_) return;
  QWidget* content = content_;
  content_ = nullptr;
  Drive1 = nullptr;
  Dir1 = nullptr;
  Text1 = Text2 = Text3 = Text4 = Text5 = nullptr;
  Combo1 = nullptr;
  Command1 = Command2 = Command3 = Command4 = nullptr;
  ListView1 = ListView2 = nullptr;
  Label1 = nullptr;
  Check1 = nullptr;
  results_ = matches_ = nullptr;
  // The filter and the choice are reset, so after a reload, Add To List reports that no file is
  // selected.
  filter_ = ResultFilter();
  chosenName_.clear();
  chosenPath_.clear();
  delete content;
}

void Form2::closeEvent(QCloseEvent* event) {
  event->accept();
  QWidget::closeEvent(event);
  // Unloading after the close means the next showWindow rebuilds the window from scratch.
  unload();
}

// Only Return and Enter in the combo's edit field are swallowed; every other key and widget passes
// through.
bool Form2::eventFilter(QObject* watched, QEvent* event) {
  if (Combo1 && watched == Combo1->lineEdit() && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) return true;
  }
  return QWidget::eventFilter(watched, event);
}

void Form2::FindFilesAPI(QString& path, const QString& SearchStr, std::int64_t& FileCount, std::int64_t& DirCount) {
  // The result is reset first, so a call while unloaded leaves an empty result.
  lastSearch_ = DiskSearchResult();
  if (!isLoaded()) return;
  // Each progress callback lays out the rows found so far and repaints, as described above
  // paintProgress.
  lastSearch_ = runDiskSearch(*results_, path, SearchStr, FileCount, DirCount, [this] { paintProgress(); });
}

// While the search runs no event is handled (no input, no timer, no other
// handler); the rows found so far are laid out and the window is painted
// directly, nothing else.
void Form2::paintProgress() {
  if (!isLoaded() || !isVisible()) return;
  ListView1->doItemsLayout();
  repaint();
}

void Form2::Form_Load() {
  if (!isLoaded()) return;
  Text1->setText(Dir1->path());
}

void Form2::Drive1_Change() {
  if (!isLoaded()) return;
  const QString drive = Drive1->drive();
  // If the folder list cannot move to the new drive, the drive list is set back to shownDrive_ and
  // a warning is shown; shownDrive_ changes only on success.
  if (!Dir1->setPath(drive)) {
    // Keep both lists where they were and say why nothing happened.
    Drive1->setDrive(shownDrive_);
    dialogs_.messageBox(QStringLiteral("The drive %1 is not ready or cannot be read. Choose another drive.").arg(drive),
                        IDialogs::Icon::Warning);
    return;
  }
  shownDrive_ = drive;
}

void Form2::Dir1_Change() {
  if (!isLoaded()) return;
  Text1->setText(Dir1->path());
}

void Form2::Combo1_Click() {
  if (!isLoaded()) return;
  // The pattern changes only through activated, because Enter in the edit field is filtered out.
  Text2->setText(Combo1->currentText());
}

void Form2::Command1_Click() {
  if (!isLoaded()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // RestoreCursor restores the wait cursor on every return path unless active has been cleared.
  struct RestoreCursor {
    bool active = true;
    ~RestoreCursor() {
      if (active) QApplication::restoreOverrideCursor();
    }
  } restore;
  QString path = Text1->text();
  const QString pattern = Text2->text();
  std::int64_t fileCount = 0;
  std::int64_t dirCount = 0;
  FindFilesAPI(path, pattern, fileCount, dirCount);
  // A search that added rows and opened every folder ends silently.
  if (lastSearch_.rowsAdded > 0 && lastSearch_.foldersNotOpened == 0) return;
  // The cursor is restored before any message box, and active is cleared so the destructor does
  // not restore it a second time.
  QApplication::restoreOverrideCursor();
  restore.active = false;
  // The folder is named as Text1 shows it, without the closing slash that FindFilesAPI added to
  // the local copy.
  const QString folder = displayPath(Text1->text());
  if (lastSearch_.foldersNotOpened > 0) {
    // Never an incomplete list without a word.
    const QString folders = countText(lastSearch_.foldersNotOpened, u"folder", u"folders");
    dialogs_.messageBox(QStringLiteral("The list is incomplete: %1 could not be opened because the program has "
                                       "too many files open.")
                            .arg(folders),
                        IDialogs::Icon::Warning, appTitle());
    return;
  }
  // The user learns that the search ran, and why nothing came of it.
  dialogs_.messageBox(lastSearch_.startReadable
                          ? QStringLiteral("No file matching %1 was found in %2.").arg(pattern, folder)
                          : QStringLiteral("The folder %1 cannot be read.").arg(folder),
                      IDialogs::Icon::Information, appTitle());
}

void Form2::Command4_Click() {
  if (!isLoaded()) return;
  // Only the results are cleared; the match list keeps its rows until the next filter.
  results_->clear();
}

void Form2::Command2_Click() { runFilter(); }

void Form2::Text5_Change() {
  // Typing filters on its own only while Auto Search is checked.
  if (!isLoaded() || Check1->checkState() != Qt::Checked) return;
  runFilter();
}

void Form2::runFilter() {
  if (!isLoaded()) return;
  filter_.run(*results_, *matches_, Text5->text());
}

void Form2::ListView1_ItemClick(int item) {
  // Rows are numbered from 1; a click outside 1 to count is ignored.
  if (!isLoaded() || item < 1 || item > results_->count()) return;
  choose(results_->text(item, kNameColumn), results_->text(item, kPathColumn));
}

void Form2::ListView2_ItemClick(int item) {
  if (!isLoaded() || item < 1 || item > matches_->count()) return;
  choose(matches_->text(item, kNameColumn), matches_->text(item, kPathColumn));
}

void Form2::choose(const QString& name, const QString& path) {
  // The name is shown (and becomes the song's title) readably; the path
  // stays exact, so the queued song reaches the file byte for byte.
  chosenName_ = displayPath(name);
  chosenPath_ = path;
  Text3->setText(chosenName_);
  Text4->setText(displayPath(path));
}

// A name made only of spaces counts as no choice.
void Form2::Command3_Click() {
  if (!isLoaded()) return;
  if (trimSpaces(chosenName_).isEmpty()) {
    dialogs_.messageBox(QStringLiteral("Please select files!"), IDialogs::Icon::Critical, appTitle());
    return;
  }
  // A full list takes no more songs; the user is told so before being asked
  // for a table.
  if (songs_.isFull()) {
    dialogs_.messageBox(songListFullMessage(), IDialogs::Icon::Warning, appTitle());
    return;
  }
  const QString answer = dialogs_.inputBox(tableQuestionPrompt(), tableQuestionTitle());
  // The song is stored as the answer given, the readable name, and the exact path bytes.
  songs_.add({answer, chosenName_, pathToBytes(chosenPath_)});
}

}  // namespace melvora
