/*
 * Builds the program's fixed-size main window and wires its controls to the services it is given:
 * the player host, dialogs, song queue, rotation, optional history and title lookup. The
 * constructor must run buildMenus, buildControls, setTabOrderByIndex and connectHandlers in that
 * order, since each uses widgets the one before made. The left half browses folders and renames
 * files through app::selectFile and rename::pressRename. It keeps the exact names in shownFile_
 * while the fields show their readable form. The right half keeps the song list: a row is picked
 * (SelectedSongIndex, 1-based, plus selectedSongId_), played, and marked in the queue and
 * rotation, and a reported failure undoes that in songDidNotPlay.
 */
#include "app/form1.h"

#include "app/commandline.h"
#include "app/filebrowser.h"
#include "app/playrecorder.h"
#include "app/timetext.h"
#include "common/appinfo.h"
#include "common/pathcodec.h"
#include "common/textrules.h"
#include "history/historystore.h"
#include "library/songtitles.h"
#include "queue/songlistmodel.h"
#include "queue/songliststore.h"
#include "widgets/dirlistbox.h"
#include "widgets/drivelistbox.h"
#include "widgets/filelistbox.h"
#include "widgets/placement.h"
#include "widgets/queuesong.h"
#include "widgets/reportlistview.h"
#include "rename/renamecommand.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <utility>
#include <vector>

namespace melvora {

namespace {

// Client area size in twips; every use passes it through twips() before it becomes a pixel
// geometry.
constexpr int kClientWidthTwips = 12630;
constexpr int kClientHeightTwips = 7455;

// A check box's value: 0 clear, 1 checked, 2 greyed; only 1 counts as on.
int checkValue(const QCheckBox* box) {
  // A tri-state box can be greyed, so the state is mapped to the three values rather than to a
  // bool.
  switch (box->checkState()) {
    case Qt::Checked: return 1;
    case Qt::PartiallyChecked: return 2;
    case Qt::Unchecked: break;
  }
  return 0;
}

// A field the operator types into that shows the readable form of an exact
// name: the exact name while the field still shows it, otherwise the text
// as it stands.
QString exactText(const QLineEdit* field, const QString& exact) {
  const QString text = field->text();
  // Comparing against the readable form keeps an exact name that displayPath changes from being
  // replaced by its altered display text when the operator has not edited the field.
  return text == displayPath(exact) ? exact : text;
}

QFont sansFont(double points, bool bold) {
  // Starts from the application font, so the family follows the desktop; only size and weight are
  // set.
  QFont font = QApplication::font();
  font.setPointSizeF(points);
  font.setBold(bold);
  return font;
}

}  // namespace

// Customizing the hints leaves only the title and the close button, with no minimize or maximize,
// and the size is fixed below.
Form1::Form1(const Services& services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      services_(services),
      host_(services.playerHost),
      dialogs_(services.dialogs),
      songs_(services.songs),
      rotation_(services.rotation),
      history_(services.history),
      titles_(services.titles) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Melvora 1.2"));
  // Kept in a member so that endProgram calls whatever is assigned there; by default it ends the
  // event loop.
  quitApplication = [] { QCoreApplication::quit(); };

  buildMenus();
  client_ = new QWidget(this);
  client_->setObjectName(QStringLiteral("client"));
  // The menu bar's own height decides where the client area starts; the window is that height plus
  // the fixed client height.
  const int menuHeight = menuBar->sizeHint().height();
  menuBar->setGeometry(0, 0, twips(kClientWidthTwips), menuHeight);
  client_->setGeometry(0, menuHeight, twips(kClientWidthTwips), twips(kClientHeightTwips));
  setFixedSize(twips(kClientWidthTwips), menuHeight + twips(kClientHeightTwips));

  // The tab order and the connections both read the widget pointers, so they can only follow
  // buildControls.
  buildControls();
  setTabOrderByIndex();
  connectHandlers();

  centreOnScreen(*this, QGuiApplication::primaryScreen());

  // Every second, Timer1_Timer reads the player's position into PositionSeconds and the time
  // label.
  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, &Form1::Timer1_Timer);
  Timer1->start();
  // A new player hears both channels.
  host_.setNewPlayerHandler([this] { Command11->setChecked(true); });
  // The TV between songs, before any song of the list played, names the
  // singer up next as the banner will.
  host_.setNextSong([self = QPointer<Form1>(this)]() -> std::optional<BannerSong> {
    // The host may ask after the window is gone; the guard then yields no banner. Passing no
    // playing song makes nextForBanner start from the top of the list.
    return self ? self->nextForBanner(std::nullopt) : std::nullopt;
  });
  // The recorder exists only with a history store, so every later use checks recorder_ first.
  if (history_) {
    recorder_ = std::make_unique<app::PlayRecorder>(host_, *history_);
    connect(history_, &history::HistoryStore::databaseOpened, this, [this](const history::DatabaseOpened& opened) {
      const QString message = history::openMessage(opened);
      // An empty message means the open needs no warning.
      if (!message.isEmpty()) dialogs_.messageBox(message, IDialogs::Icon::Warning);
    });
  }
  // Every failure the player reports goes through songDidNotPlay, including one raised during
  // play() itself.
  connect(&host_.events(), &PlayerEvents::songFailed, this, &Form1::songDidNotPlay);
  buildSongListEdits();
  keepTakeTurnsSetting();
  // The store is optional; without one the list is not loaded or kept by useSongListStore.
  if (services_.songStore != nullptr) useSongListStore(*services_.songStore);
}

// The new-player handler captures this without a guard, so it is removed before the window goes.
Form1::~Form1() { host_.setNewPlayerHandler(nullptr); }

void Form1::buildMenus() {
  // Each action's object name matches its member name, as the widgets' do in buildControls.
  menuBar = new QMenuBar(this);
  menuBar->setObjectName(QStringLiteral("menuBar"));
  nFiles = menuBar->addMenu(QStringLiteral("&Files"));
  nFiles->setObjectName(QStringLiteral("nFiles"));
  mSearch = nFiles->addAction(QStringLiteral("Search Files"));
  mSearch->setObjectName(QStringLiteral("mSearch"));
  mExuit = nFiles->addAction(QStringLiteral("&Exit"));
  mExuit->setObjectName(QStringLiteral("mExuit"));
  mRestore = nFiles->addAction(QStringLiteral("Restore Last List"));
  mRestore->setObjectName(QStringLiteral("mRestore"));
  // The Restore Last List item starts disabled.
  mRestore->setEnabled(false);
  mPlayNext = nFiles->addAction(QStringLiteral("Play Next"));
  mPlayNext->setObjectName(QStringLiteral("mPlayNext"));
  mPlayNext->setShortcut(QKeySequence(Qt::Key_F5));
  mTakeTurns = nFiles->addAction(QStringLiteral("Tables Take Turns"));
  mTakeTurns->setObjectName(QStringLiteral("mTakeTurns"));
  mTakeTurns->setCheckable(true);
  mHistory = nFiles->addAction(QStringLiteral("History"));
  mHistory->setObjectName(QStringLiteral("mHistory"));
  mHistory->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
  mRotation = nFiles->addAction(QStringLiteral("Rotation"));
  mRotation->setObjectName(QStringLiteral("mRotation"));
  mRotation->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
  mBreakMusic = nFiles->addAction(QStringLiteral("Break Music…"));
  mBreakMusic->setObjectName(QStringLiteral("mBreakMusic"));
  mLibrary = nFiles->addAction(QStringLiteral("Song Library…"));
  mLibrary->setObjectName(QStringLiteral("mLibrary"));
  mLibrary->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
  mRequests = nFiles->addAction(QStringLiteral("Requests…"));
  mRequests->setObjectName(QStringLiteral("mRequests"));
  mAbout = menuBar->addMenu(QStringLiteral("About"));
  mAbout->setObjectName(QStringLiteral("mAbout"));
  mAbouts = mAbout->addAction(QStringLiteral("&About"));
  mAbouts->setObjectName(QStringLiteral("mAbouts"));
}

void Form1::buildControls() {
  setFont(sansFont(8.0, false));
  // Sets the object name and the twip geometry; every helper below creates its widget on client_
  // and goes through it.
  auto place = [this](QWidget* w, const char* name, int left, int top, int width, int height) {
    w->setObjectName(QString::fromLatin1(name));
    placeInTwips(*w, left, top, width, height);
  };
  auto button = [&](const char* name, const QString& caption, int l, int t, int w, int h) {
    auto* b = new QPushButton(caption, client_);
    place(b, name, l, t, w, h);
    // A focused button presses itself on Enter, as it does on Space.
    b->setAutoDefault(true);
    return b;
  };
  auto label = [&](const char* name, const QString& caption, int l, int t, int w, int h) {
    auto* lab = new QLabel(caption, client_);
    place(lab, name, l, t, w, h);
    // Desktop fonts run wider than the layout's; a caption that would be
    // cut off gets the room it needs (nothing stands to the right of it).
    lab->ensurePolished();
    // Width the caption needs: its text advance plus both margins plus two pixels. For example, an
    // advance of 60 with no margin needs 62, so a 53-pixel label grows to 62.
    const int needed = lab->fontMetrics().horizontalAdvance(caption) + 2 * lab->margin() + 2;
    // Labels are created without word wrap, so at this point every caption is measured; only later
    // word-wrapped labels avoid widening.
    if (!lab->wordWrap() && needed > lab->width()) lab->resize(needed, lab->height());
    return lab;
  };
  auto text = [&](const char* name, const QString& initial, int l, int t, int w, int h, bool readOnly) {
    auto* e = new QLineEdit(initial, client_);
    place(e, name, l, t, w, h);
    e->setReadOnly(readOnly);
    return e;
  };
  auto check = [&](const char* name, const QString& caption, int l, int t, int w, int h) {
    auto* c = new QCheckBox(caption, client_);
    place(c, name, l, t, w, h);
    return c;
  };

  // Left half: file browser panel and rename fields.
  // The browser starts on the start folder (the root when it cannot be
  // read), on the drive that holds it.
  const QString start = services_.folders.startFolder();
  Drive1 = new DriveListBox(services_.volumes, client_);
  place(Drive1, "Drive1", 120, 120, 2895, 315);
  Drive1->start(start);
  Dir1 = new DirListBox(services_.folders, client_);
  place(Dir1, "Dir1", 120, 480, 2895, 3690);
  // Falls back to the root when the start folder cannot be shown, so File1 below reads a folder
  // that Dir1 accepted.
  if (!Dir1->setPath(start)) Dir1->setPath(QStringLiteral("/"));
  File1 = new FileListBox(services_.folders, services_.watching, client_);
  place(File1, "File1", 3120, 120, 3375, 2820);
  File1->setPath(Dir1->path());
  // folderOnDrive_ maps each drive to the last folder shown on it; Drive1_Change returns to that
  // folder when the drive is picked again.
  folderOnDrive_.insert(Drive1->drive(), Dir1->path());
  Check4 = check("Check4", QStringLiteral("Auto Popup Video"), 3240, 3120, 1815, 255);
  Command8 = button("Command8", QStringLiteral("&Add Song"), 5400, 3120, 1095, 375);
  Command12 = button("Command12", QStringLiteral("Manage And Search"), 3240, 3720, 3255, 375);
  Label1 = label("Label1", QStringLiteral("Path Name"), 120, 4320, 795, 195);
  // The program fills these three from the file selected; typing into them
  // could only seem to point at another file.
  Text1 = text("Text1", QString(), 1800, 4320, 4455, 285, true);
  Label2 = label("Label2", QStringLiteral("Filename"), 120, 4680, 630, 195);
  Text3 = text("Text3", QString(), 1800, 4680, 4455, 285, true);
  Label4 = label("Label4", QStringLiteral("Dir Path"), 120, 5040, 570, 195);
  Text5 = text("Text5", QString(), 1800, 5040, 4455, 285, true);
  Check1 = check("Check1", QStringLiteral("Remain Existing Name"), 1800, 5400, 2415, 255);
  Label3 = label("Label3", QStringLiteral("Replace Name"), 120, 5760, 1575, 255);
  Text4 = text("Text4", QString(), 1800, 5760, 4455, 375, false);
  Text4->setFont(sansFont(9.75, false));
  Label8 = label("Label8", QStringLiteral("File Name Numbering"), 120, 6240, 1575, 375);
  // Two lines in its own box, as its height allows.
  place(Label8, "Label8", 120, 6240, 1575, 375);
  Label8->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Label8->setWordWrap(true);
  // Grows to the height the wrapped caption needs but never shrinks below the layout height.
  Label8->resize(Label8->width(), std::max(Label8->height(), Label8->heightForWidth(Label8->width())));
  // The numbering starts at 20000; rename::pressRename reads this text and may write a new number
  // back.
  Text6 = text("Text6", QStringLiteral("20000"), 1800, 6240, 2415, 375, false);
  Check2 = check("Check2", QStringLiteral("Add This Number"), 4320, 6240, 1935, 255);
  Check3 = check("Check3", QStringLiteral("Running Number"), 4320, 6480, 1815, 375);
  Command2 = button("Command2", QStringLiteral("&Rename"), 1800, 6720, 1455, 615);
  Command2->setDefault(true);

  // Right half: song list and playback.
  Label9 = label("Label9", QStringLiteral("Table"), 6720, 0, 615, 255);
  // "00" is the table shown when no song of the list is selected or playing.
  Text7 = text("Text7", QStringLiteral("00"), 7440, 0, 2535, 525, true);
  Text7->setFont(sansFont(18.0, true));
  Label11 = label("Label11", QStringLiteral("Current Song Time"), 10560, 120, 1455, 255);
  Label5 = label("Label5", QStringLiteral("0"), 10560, 480, 1815, 255);
  {
    QFont arial(QStringLiteral("Liberation Sans"));
    arial.setPointSizeF(9.75);
    arial.setBold(true);
    Label5->setFont(arial);
    QPalette palette = Label5->palette();
    // A label paints no background of its own, so the pale yellow only shows with
    // autoFillBackground set.
    palette.setColor(QPalette::Window, QColor(255, 255, 192));
    Label5->setPalette(palette);
    Label5->setAutoFillBackground(true);
  }
  Label10 = label("Label10", QStringLiteral("Current Song Play"), 7440, 600, 1455, 255);
  Text8 = text("Text8", QString(), 6720, 840, 5655, 465, true);
  Text8->setFont(sansFont(12.0, true));
  Text9 = text("Text9", QString(), 6720, 1440, 5655, 525, true);
  Label7 = label("Label7", QStringLiteral("Song List"), 6720, 2040, 4095, 255);
  songModel_ = new queue::SongListModel(songs_, this);
  std::vector<int> widths;
  // Column widths in twips, in the order the model's columns come.
  for (const queue::SongListColumnSpec& column : queue::songListColumns()) widths.push_back(column.widthTwips);
  ListView1 = new ReportListView(songModel_, widths, client_);
  place(ListView1, "ListView1", 6720, 2280, 5655, 3255);
  Command3 = button("Command3", QStringLiteral("Clear &List"), 6840, 5760, 1455, 375);
  Command4 = button("Command4", QStringLiteral("&Pause"), 9240, 5760, 975, 375);
  Command5 = button("Command5", QStringLiteral("&Play Song"), 10320, 5760, 975, 375);
  Command7 = button("Command7", QStringLiteral("&Stop"), 11400, 5760, 1095, 375);
  Command6 = button("Command6", QStringLiteral("Show Player"), 6840, 6240, 1455, 375);
  Command10 = button("Command10", QStringLiteral("Mono L"), 9240, 6240, 975, 375);
  Command11 = button("Command11", QStringLiteral("L-R"), 10320, 6240, 975, 375);
  Command9 = button("Command9", QStringLiteral("Mono R"), 11400, 6240, 1095, 375);
  // The channel that is heard shows as the pressed one of the three.
  auto* channels = new QButtonGroup(this);
  // A button group is exclusive by default, so checking one channel button clears the other two.
  for (QPushButton* channel : {Command10, Command11, Command9}) {
    channel->setCheckable(true);
    channels->addButton(channel);
  }
  Command11->setChecked(true);
  Command1 = button("Command1", QStringLiteral("&Exit"), 11040, 6960, 1455, 375);
  // Where the host looks: the desktop's notifications may not be shown at all.
  songMessage = label("songMessage", QString(), 6840, 6720, 4095, 615);
  songMessage->setWordWrap(true);
  songMessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  {
    QPalette palette = songMessage->palette();
    // Dark red text marks the message of a song that did not play.
    palette.setColor(QPalette::WindowText, QColor(176, 0, 0));
    songMessage->setPalette(palette);
  }

  // Below the client area: never seen, nothing uses it.
  Label6 = label("Label6", QStringLiteral("Label6"), 240, 8760, 2775, 255);
}

void Form1::setTabOrderByIndex() {
  // Pairs of tab index and widget in rising order; index 25 has no entry.
  const std::vector<std::pair<int, QWidget*>> byTab = {
      {0, Drive1},     {1, Text4},      {2, File1},      {3, Dir1},       {4, Text1},      {5, Command2},
      {6, Text3},      {7, Text5},      {8, Label1},     {9, Label2},     {10, Label3},    {11, Label4},
      {12, Command1},  {13, Check1},    {14, Label5},    {15, Command4},  {16, Command5},  {17, Command7},
      {18, ListView1}, {19, Label7},    {20, Command8},  {21, Command9},  {22, Command10}, {23, Command11},
      {24, Command12}, {26, Text6},     {27, Check2},    {28, Check3},    {29, Label8},    {30, Check4},
      {31, Text7},     {32, Text8},     {33, Text9},     {34, Label9},    {35, Label10},   {36, Command3},
      {37, Label11},   {38, Command6}};
  QWidget* previous = nullptr;
  for (const auto& [tab, widget] : byTab) {
    // Labels and other widgets that take no focus are skipped, so the chain links only focusable
    // ones. For example, Text5 (7) links straight to Command1 (12), passing over Label1 to Label4.
    if (widget->focusPolicy() == Qt::NoFocus) continue;
    if (previous != nullptr) setTabOrder(previous, widget);
    previous = widget;
  }
}

void Form1::connectHandlers() {
  connect(Command1, &QPushButton::clicked, this, &Form1::Command1_Click);
  connect(Command2, &QPushButton::clicked, this, &Form1::Command2_Click);
  connect(Command3, &QPushButton::clicked, this, &Form1::Command3_Click);
  connect(Command4, &QPushButton::clicked, this, &Form1::Command4_Click);
  connect(Command5, &QPushButton::clicked, this, &Form1::Command5_Click);
  connect(Command6, &QPushButton::clicked, this, &Form1::Command6_Click);
  connect(Command7, &QPushButton::clicked, this, &Form1::Command7_Click);
  connect(Command8, &QPushButton::clicked, this, &Form1::Command8_Click);
  connect(Command9, &QPushButton::clicked, this, &Form1::Command9_Click);
  connect(Command10, &QPushButton::clicked, this, &Form1::Command10_Click);
  connect(Command11, &QPushButton::clicked, this, &Form1::Command11_Click);
  connect(Command12, &QPushButton::clicked, this, &Form1::Command12_Click);
  connect(mSearch, &QAction::triggered, this, &Form1::mSearch_Click);
  connect(mExuit, &QAction::triggered, this, &Form1::mExuit_Click);
  connect(mAbouts, &QAction::triggered, this, &Form1::mAbouts_Click);
  connect(mRestore, &QAction::triggered, this, &Form1::mRestore_Click);
  connect(mPlayNext, &QAction::triggered, this, &Form1::mPlayNext_Click);
  // Each window is opened through an optional callback; while it is unset the menu item does
  // nothing.
  connect(mRotation, &QAction::triggered, this, [this] {
    if (showRotationWindow) showRotationWindow();
  });
  connect(mBreakMusic, &QAction::triggered, this, [this] {
    if (showBreakMusicWindow) showBreakMusicWindow();
  });
  connect(mHistory, &QAction::triggered, this, [this] {
    if (showHistoryWindow) showHistoryWindow();
  });
  connect(mLibrary, &QAction::triggered, this, [this] {
    if (showLibraryWindow) showLibraryWindow();
  });
  connect(mRequests, &QAction::triggered, this, [this] {
    if (showRequestsWindow) showRequestsWindow();
  });
  connect(Drive1, &DriveListBox::driveChanged, this, &Form1::Drive1_Change);
  connect(Dir1, &DirListBox::pathChanged, this, &Form1::Dir1_Change);
  connect(Dir1, &DirListBox::openFailed, this, [this](const QString& folder) {
    dialogs_.messageBox(QStringLiteral("The folder \"%1\" cannot be opened: it is missing or you may not read it.")
                            .arg(displayPath(folder)),
                        IDialogs::Icon::Warning);
  });
  connect(File1, &FileListBox::fileClicked, this, &Form1::File1_Click);
  // The list re-read itself after a change on the disk: the entry after the
  // selected one is where it is now.
  connect(File1, &FileListBox::selectionMoved, this, [this](int index) {
    // A selection lost in the re-read (-1) leaves NextFileIndex as it was.
    if (index >= 0) NextFileIndex = index + 1;
  });
  connect(File1, &FileListBox::fileDoubleClicked, this, &Form1::File1_DblClick);
  connect(ListView1, &ReportListView::itemClicked, this, &Form1::ListView1_ItemClick);
  connect(ListView1, &ReportListView::listDoubleClicked, this, &Form1::ListView1_DblClick);
}

queue::AddResult Form1::EnterTTRecord(queue::SongQueue& ListViewTT, const queue::SongRequest& IndexDBS) {
  // The result tells the caller whether the list was full; Command8_Click warns only then.
  return ListViewTT.add(IndexDBS);
}

// --- Ending the program and opening the other windows ---

void Form1::Command1_Click() { endProgram(); }
void Form1::mExuit_Click() { endProgram(); }

void Form1::closeEvent(QCloseEvent* event) {
  // The close is accepted here and endProgram does the rest; endProgram's own close() comes back
  // here and is then ignored.
  event->accept();
  endProgram();
}

void Form1::endProgram() {
  // Makes repeated calls a no-op, including the one that close() below causes through closeEvent.
  if (ending_) return;
  ending_ = true;
  // The timer is stopped first so that no time reading runs while the song list ends and the
  // player closes.
  Timer1->stop();
  endSongList();
  host_.player().close();
  // Closing one window may delete others (its own dialogs, say), so each is
  // looked at only if it still exists.
  std::vector<QPointer<QWidget>> windows;
  // The list is copied into guarded pointers before any window is closed.
  for (QWidget* window : QApplication::topLevelWidgets()) windows.emplace_back(window);
  for (const QPointer<QWidget>& window : windows) {
    // This window is closed last, after the others, and hidden windows are left alone.
    if (window && window != this && window->isVisible()) window->close();
  }
  close();
  // Runs after close() so that every window is shut before the event loop is asked to end.
  if (quitApplication) quitApplication();
}

void Form1::Command12_Click() {
  if (showSearchWindow) showSearchWindow();
}
void Form1::mSearch_Click() { Command12_Click(); }
void Form1::mAbouts_Click() {
  if (showAboutBox) showAboutBox();
}
// Unlike the auto popup in File1_Click, the player is shown without this window passed in.
void Form1::Command6_Click() { host_.show(nullptr); }

// --- File browser panel ---

void Form1::Drive1_Change() {
  // A drive change first returns to the folder remembered for that drive, then tries the drive's
  // root. When neither can be shown it warns and selects the previous drive again, so the boxes
  // never point at a drive that could not be read.
  const QString root = Drive1->drive();
  const QString remembered = folderOnDrive_.value(root);
  if (!remembered.isEmpty() && Dir1->setPath(remembered)) return;
  if (Dir1->setPath(root)) return;
  dialogs_.messageBox(QStringLiteral("The drive \"%1\" cannot be read now. Check that it is mounted, holds a "
                                     "medium and that you may read it.")
                          .arg(displayPath(root)),
                      IDialogs::Icon::Warning);
  Drive1->setDrive(Drive1->previousDrive());
}

void Form1::Dir1_Change() {
  // A new folder starts a new rename run, so a step past the end of the old list no longer counts.
  renamedPastEnd_ = false;
  const QString folder = Dir1->path();
  File1->setPath(folder);
  // The folder may lie on another volume than the drive box shows (a folder opened from the
  // command line, say), so the drive is looked up from the path.
  const QString drive = volumeOf(Drive1->volumes(), folder);
  folderOnDrive_.insert(drive, folder);
  // The drive box is only changed when it differs.
  if (drive != Drive1->drive()) Drive1->setDrive(drive);
}

void Form1::File1_Click() {
  const app::FileSelection s = app::selectFile(File1->path(), Dir1->path(), File1->fileName(), File1->listIndex());
  // The exact texts are kept; the fields show only displayPath of them, and rename and playback
  // read shownFile_, not the fields.
  shownFile_ = s;
  Text1->setText(displayPath(s.pathName));
  Text3->setText(displayPath(s.fileName));
  Text4->setText(displayPath(s.replaceName));
  Text5->setText(displayPath(s.dirPath));
  NextFileIndex = s.nextFileIndex;
  // Only a checked box (1) counts; a greyed one does not pop up the player.
  if (checkValue(Check4) == 1) {
    // Shown for this window, the player leaves the keyboard with the file
    // list, so the arrow keys keep moving through the songs.
    host_.show(this);
  }
}

void Form1::File1_DblClick() {
  // What plays now is no song of the list, so a failure of it must not be tied to the song started
  // before.
  started_.reset();
  songMessage->clear();
  IMediaPlayer& player = host_.player();
  // Plays the file last shown in the fields.
  player.setURL(shownFile_.pathName);
  player.play();
  // What plays now is no song of the list: the fields above it name the file.
  SelectedSongIndex = 0;
  selectedSongId_ = 0;
  Text7->setText(QStringLiteral("00"));
  Text8->setText(displayPath(shownFile_.fileName));
  Text8->setCursorPosition(0);
  Text9->setText(displayPath(shownFile_.pathName));
}

// A file named on the command line always starts playing.
void Form1::openFromCommandLine(const app::OpenTarget& target) { openTarget(target, true); }

void Form1::openFromLaterStart(const app::OpenTarget& target) {
  bringToFront(*this);
  const NowPlaying now = host_.nowPlaying();
  // A file sent by a later start plays only when nothing is loaded or the player is paused, so a
  // song that is playing is not cut off.
  openTarget(target, now.url.isEmpty() || now.paused);
}

// Nothing and Refused stop at once (Refused with its message). Otherwise the folder is opened
// unless it is already shown, and a Folder target stops there. A file target is looked up in the
// file list by its exact name and selected, and it is played as a double-click would play it when
// play is set.
void Form1::openTarget(const app::OpenTarget& target, bool play) {
  using Kind = app::OpenTarget::Kind;
  if (target.kind == Kind::Nothing) return;
  if (target.kind == Kind::Refused) {
    dialogs_.messageBox(target.message, IDialogs::Icon::Warning);
    return;
  }
  // The folder is set only when it differs, so an open on the folder already shown keeps the list
  // and its selection.
  if (Dir1->path() != target.folder && !Dir1->setPath(target.folder)) {
    dialogs_.messageBox(app::cannotOpenMessage(target.folder), IDialogs::Icon::Warning);
    return;
  }
  if (target.kind == Kind::Folder) return;
  // Scans from the last row down; row ends at -1 when no entry has the exact name.
  int row = File1->listCount() - 1;
  while (row >= 0 && File1->entry(row) != target.fileName) --row;
  if (row < 0) {
    dialogs_.messageBox(app::cannotOpenMessage(childPath(target.folder, target.fileName)), IDialogs::Icon::Warning);
    return;
  }
  File1->setListIndex(row);
  if (play) File1_DblClick();
}

// --- Rename ---

void Form1::Command2_Click() {
  // The fields take the exact texts from shownFile_, with the replace name kept exact unless the
  // operator typed another one.
  rename::RenameFields fields;
  fields.folderText = shownFile_.dirPath;
  fields.fileName = shownFile_.fileName;
  fields.replaceName = exactText(Text4, shownFile_.replaceName);
  fields.numberText = Text6->text();
  // The check values go over as 0, 1 or 2; greyed boxes are not turned into clear ones.
  fields.check1 = checkValue(Check1);
  fields.check2 = checkValue(Check2);
  fields.check3 = checkValue(Check3);
  rename::ListSelection selection;
  // The entry selected now, with its folder text built the same way selectFile builds it, so it
  // compares with fields.folderText.
  if (const int at = File1->listIndex(); at >= 0) {
    selection.entryName = File1->fileName();
    selection.folderText = app::selectFile(File1->path(), Dir1->path(), selection.entryName, at).dirPath;
  }
  // Set only when the last rename stepped past the end of the list and nothing is selected since.
  selection.pastLastEntry = renamedPastEnd_ && selection.entryName.isEmpty();
  const rename::RenameOutcome outcome = rename::pressRename(fields, selection, host_.player(), services_.renamer);
  // Whatever fields holds after pressRename becomes the next proposal: the replace name and the
  // number text are shown back.
  shownFile_.replaceName = fields.replaceName;
  Text4->setText(displayPath(fields.replaceName));
  Text6->setText(fields.numberText);
  if (!outcome.message.isEmpty())
    dialogs_.messageBox(outcome.message, outcome.endOfFolder ? IDialogs::Icon::Information : IDialogs::Icon::Warning);
  // The list is re-read first so that the new names are in it before the next entry is chosen.
  File1->refresh();
  int next = outcome.startOver ? 0 : NextFileIndex;
  // The other half of a pair renamed with the file is not the next to name.
  if (!outcome.partnerNewName.isEmpty() && next < File1->listCount() && File1->entry(next) == outcome.partnerNewName)
    ++next;
  // setListIndex fails past the last entry; that is remembered for the next press.
  renamedPastEnd_ = !File1->setListIndex(next);
}

// --- Song list ---

void Form1::Command8_Click() {
  // Only the file selected in the list as it is shown now: one selected
  // before another folder was opened is not in view any more.
  app::FileSelection file;
  // With nothing selected the request carries an empty name and path.
  if (const int at = File1->listIndex(); at >= 0) file = app::selectFile(File1->path(), Dir1->path(), File1->fileName(), at);
  // The question first; a full list is told after it.
  const QString answer = dialogs_.inputBox(tableQuestionPrompt(), tableQuestionTitle());
  // The table is the operator's answer, the title is the readable name, and the path goes as bytes
  // so an exact name survives.
  const queue::SongRequest request{answer, displayPath(file.fileName), pathToBytes(file.pathName)};
  if (EnterTTRecord(songs_, request) == queue::AddResult::ListFull)
    dialogs_.messageBox(songListFullMessage(), IDialogs::Icon::Warning);
}

void Form1::Command3_Click() {
  // An empty list asks nothing.
  if (songs_.isEmpty()) return;
  if (!dialogs_.askYesNo(QStringLiteral("Remove every song from the song list?"))) return;
  emptySongList();
}

void Form1::emptySongList() {
  // The rotation is cleared with the list, and the selection goes back to none ("00").
  songs_.clear();
  rotation_.clear();
  SelectedSongIndex = 0;
  selectedSongId_ = 0;
  Text7->setText(QStringLiteral("00"));
  Text8->clear();
  Text9->clear();
}

void Form1::ListView1_ItemClick(int row) {
  // Rows are 1-based; zero or a row past the end leaves the selection as it was.
  if (row < 1 || row > songs_.count()) return;
  SelectedSongIndex = row;
  const queue::QueuedSong& song = songs_.at(row - 1);
  // The id is kept next to the index so that followSelectedSong can find the song again after
  // moves and removals.
  selectedSongId_ = song.id;
  Text7->setText(displayPath(song.table));
  Text8->setText(displayPath(song.title));
  // A title too long for the field shows its beginning, not its extension.
  Text8->setCursorPosition(0);
  Text9->setText(displayPath(pathFromBytes(song.path)));
}

void Form1::ListView1_DblClick() {
  // Before any row was clicked there is no song to play.
  if (SelectedSongIndex < 1 || SelectedSongIndex > songs_.count()) return;
  const int index = SelectedSongIndex - 1;
  // A copy, since the list is changed below by markPlayed.
  const queue::QueuedSong song = songs_.at(index);
  songMessage->clear();
  // Records the song id, URL and rotation state before the turn is taken, for songDidNotPlay to
  // undo.
  StartedSong started{song.id, pathFromBytes(song.path), rotation_.state(), {}};
  IMediaPlayer& player = host_.player();
  // While startingSong_ is set, a failure the player reports inside setURL or play is only stored.
  // Handled at once, it would find no started_ and could neither mark the song failed nor give the
  // table its turn back.
  startingSong_ = true;
  failedWhileStarting_.reset();
  player.setURL(started.url);
  player.play();
  startingSong_ = false;
  // A song the host keyed for it, or the key the table sang it in before.
  std::optional<int> key = song.key;
  // A key of 0 or none is not applied.
  if (!key && history_) key = history_->lastKey(song.table, song.path);
  if (key && *key != 0) host_.setKey(*key);
  // The recorder gets the key used, 0 when there was none.
  if (recorder_) recorder_->started(song, key.value_or(0));
  songs_.markPlayed(index);
  // Played by hand or by Play Next, it is that table's turn.
  rotation_.tableSang(song.table);
  // Stored after the turn is taken, so a failure later restores the rotation only when nothing
  // changed it since.
  started.rotationAfter = rotation_.state();
  started_ = std::move(started);
  showBannerFor(song);
  // A failure held back during play() is handled now that started_ and both rotation states exist.
  if (const auto failed = std::exchange(failedWhileStarting_, std::nullopt)) songDidNotPlay(failed->first, failed->second);
}

void Form1::songDidNotPlay(const QString& url, const QString& reason) {
  // Inside ListView1_DblClick's play() call, the failure waits until the start is recorded.
  if (startingSong_) {
    failedWhileStarting_ = std::make_pair(url, reason);
    return;
  }
  // A song that did not start leaves no time of the one before.
  Label5->setText(QStringLiteral("0"));
  QString message = QStringLiteral("Did not play: %1 (%2).").arg(displayPath(QFileInfo(url).fileName()), reason);
  // The song of the list is named only when the failed URL is the one started_ holds and that song
  // is still in the list; otherwise the plain message by file name stands.
  const std::optional<int> at = started_ && started_->url == url ? songs_.indexOf(started_->id) : std::nullopt;
  if (at) {
    const queue::QueuedSong& song = songs_.at(*at);
    const QString table = tableTitle(displayPath(song.table));
    message = QStringLiteral("Did not play: %1 \u00b7 %2 (%3). %1 keeps its turn.")
                  .arg(table, songTitleOfFile(song.path, titles_), reason);
    if (recorder_) recorder_->failed(url);
    // Its table keeps its place, unless the rotation changed since.
    if (rotation_.state() == started_->rotationAfter) rotation_.restore(started_->rotationBefore);
    songs_.markFailed(*at, reason);
  }
  started_.reset();
  // Nothing plays: the fields do not name the song.
  Text7->setText(QStringLiteral("00"));
  Text8->clear();
  Text9->clear();
  songMessage->setText(message);
  songMessage->setToolTip(displayPath(url));
}

// The banner is built when the host draws it: the current singer is captured now, while the next
// one is looked up then. The guard yields no next song once the window is gone.
void Form1::showBannerFor(const queue::QueuedSong& song) {
  // Who sings now is fixed; who is next is read as the banner is drawn,
  // from the list as it is then.
  host_.showSongBanner([self = QPointer<Form1>(this), id = song.id,
                        now = BannerSong{song.table, songTitleOfFile(song.path, titles_)}] {
    BannerSongs banner{now, std::nullopt};
    if (self) banner.next = self->nextForBanner(id);
    return banner;
  });
}

std::optional<BannerSong> Form1::nextForBanner(std::optional<quint64> playing) const {
  // When the rotation has been used or tables take turns, the next singer comes from the rotation;
  // otherwise it is the next unplayed row of the list.
  if (rotation_.state().used || mTakeTurns->isChecked()) {
    const std::optional<queue::Turn> next = rotation_.next();
    if (!next) return std::nullopt;
    const queue::QueuedSong& song = songs_.at(next->nextSong);
    return BannerSong{song.table, songTitleOfFile(song.path, titles_)};
  }
  // The song still in the list: the first row below it not played yet.
  const std::optional<int> at = playing ? songs_.indexOf(*playing) : std::optional<int>(-1);
  if (!at) return std::nullopt;
  // For example, with the playing song at index 2, the next one is the first unplayed row after
  // index 2.
  const std::optional<int> next = songs_.nextUnplayedAfter(*at);
  if (!next) return std::nullopt;
  const queue::QueuedSong& song = songs_.at(*next);
  return BannerSong{song.table, songTitleOfFile(song.path, titles_)};
}

// Takes a 1-based row, moves the view's current row to it, then goes through the same click and
// double-click handlers the mouse uses.
void Form1::playRow(int row) {
  if (row < 1 || row > songs_.count()) return;
  ListView1->setCurrentIndex(songModel_->index(row - 1, queue::kTableColumn));
  ListView1_ItemClick(row);
  ListView1_DblClick();
}

void Form1::mPlayNext_Click() {
  // Empty when every song has been played or the waiting tables are held.
  const std::optional<queue::Turn> next = rotation_.next();
  if (!next) {
    dialogs_.messageBox(QStringLiteral("No table has a song waiting: every song in the song list has been played, "
                                       "or the tables that wait are held."),
                        IDialogs::Icon::Information);
    return;
  }
  // Marks the rotation as used, so that nextForBanner follows it from then on.
  rotation_.markUsed();
  // The turn's song index is 0-based, while playRow takes 1-based rows.
  playRow(next->nextSong + 1);
}

// --- Editing the song list ---

void Form1::buildSongListEdits() {
  ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ListView1, &QWidget::customContextMenuRequested, this, &Form1::showSongListMenu);
  // The filter takes the Delete and Ctrl+arrow keys before the view moves its cursor with them.
  ListView1->installEventFilter(this);
  // After any removal, move or reset, the selected song's row is looked up again by id.
  connect(&songs_, &queue::SongQueue::removed, this, &Form1::followSelectedSong);
  connect(&songs_, &queue::SongQueue::moved, this, &Form1::followSelectedSong);
  connect(&songs_, &queue::SongQueue::reset, this, &Form1::followSelectedSong);
}

void Form1::followSelectedSong() {
  // An id of 0 means no song of the list is selected.
  if (selectedSongId_ == 0) return;
  if (const std::optional<int> at = songs_.indexOf(selectedSongId_)) {
    // Turns the 0-based index back into the 1-based SelectedSongIndex.
    SelectedSongIndex = *at + 1;
    return;
  }
  // The song shown above the list is gone from it.
  selectedSongId_ = 0;
  SelectedSongIndex = 0;
  Text7->setText(QStringLiteral("00"));
  Text8->clear();
  Text9->clear();
}

bool Form1::removeSongAsked(int row) {
  // Out-of-range rows do nothing and report false, as a declined question does.
  if (row < 1 || row > songs_.count()) return false;
  const queue::QueuedSong& song = songs_.at(row - 1);
  const QString question = QStringLiteral("Remove \"%1\" (%2) from the song list?")
                               .arg(displayPath(song.title), displayPath(song.table));
  if (!dialogs_.askYesNo(question)) return false;
  // The song's own removed signal then updates the selection through followSelectedSong.
  return songs_.remove(row - 1);
}

bool Form1::moveSong(int row, int by) {
  const int to = row + by;
  // Both ends must be real rows; for example, row 1 moved by -1 gives 0 and nothing moves.
  if (row < 1 || row > songs_.count() || to < 1 || to > songs_.count()) return false;
  if (!songs_.move(row - 1, to - 1)) return false;
  // The keyboard stays on the song it moved.
  ListView1->setCurrentIndex(songModel_->index(to - 1, queue::kTableColumn));
  return true;
}

void Form1::showSongListMenu(const QPoint& at) {
  // For an item view, the point comes in viewport coordinates, which indexAt and the mapping below
  // both expect.
  const QModelIndex index = ListView1->indexAt(at);
  if (!index.isValid()) return;
  const int row = index.row() + 1;
  QMenu menu(this);
  QAction* up = menu.addAction(QStringLiteral("Move Up"));
  // The menu's shortcuts are only shown as hints; the keys themselves work through eventFilter.
  up->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up));
  up->setEnabled(row > 1);
  QAction* down = menu.addAction(QStringLiteral("Move Down"));
  down->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Down));
  down->setEnabled(row < songs_.count());
  menu.addSeparator();
  QAction* remove = menu.addAction(QStringLiteral("Remove..."));
  remove->setShortcut(QKeySequence(Qt::Key_Delete));
  // Blocks until a choice; a dismissed menu returns null and matches none of the actions.
  QAction* chosen = menu.exec(ListView1->viewport()->mapToGlobal(at));
  if (chosen == up) moveSong(row, -1);
  else if (chosen == down) moveSong(row, 1);
  else if (chosen == remove) removeSongAsked(row);
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ListView1 && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // The 1-based current row, or 0 when the view has no current item; with 0 the keys go on to
    // the view.
    const int row = ListView1->currentIndex().isValid() ? ListView1->currentIndex().row() + 1 : 0;
    // The keypad flag is dropped, so keypad Delete and keypad arrows act like the main ones.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if (row > 0 && key->key() == Qt::Key_Delete && mods == Qt::NoModifier) {
      removeSongAsked(row);
      // Returning true keeps the view from acting on the same key.
      return true;
    }
    if (row > 0 && mods == Qt::ControlModifier && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
      moveSong(row, key->key() == Qt::Key_Up ? -1 : 1);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// --- Playback ---

void Form1::Command5_Click() { host_.player().play(); }
void Form1::Command4_Click() { host_.player().pause(); }
void Form1::Command7_Click() { host_.player().stop(); }
// Each presses its own button again afterwards: a player set up by the
// call starts on "L-R".
void Form1::Command10_Click() {
  // Balance runs from -100 (left only) to 100 (right only); 0 plays both channels.
  host_.player().setBalance(-100);
  Command10->setChecked(true);
}
void Form1::Command9_Click() {
  host_.player().setBalance(100);
  Command9->setChecked(true);
}
void Form1::Command11_Click() {
  host_.player().setBalance(0);
  Command11->setChecked(true);
}

void Form1::Timer1_Timer() {
  const app::TimeReading reading = app::readTime(host_.player());
  // Each part of the reading is optional; a missing one leaves the last value in place.
  if (reading.positionSeconds) PositionSeconds = *reading.positionSeconds;
  if (reading.caption) Label5->setText(*reading.caption);
}

// --- Keyboard ---

void Form1::keyPressEvent(QKeyEvent* event) {
  // Plain Enter from the main keys or the keypad, with no modifier but the keypad flag.
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    const QWidget* focus = focusWidget();
    // Buttons are not listed: a focused button already presses itself on Enter.
    const QWidget* renameArea[] = {File1, Text1, Text3, Text4, Text5, Text6, Check1, Check2, Check3, Check4};
    if (std::find(std::begin(renameArea), std::end(renameArea), focus) != std::end(renameArea)) {
      // click() runs Command2_Click through its clicked signal, as a mouse press would.
      Command2->click();
      return;
    }
  }
  // Every other key, and Enter outside the rename area, goes on to the usual handling.
  QWidget::keyPressEvent(event);
}

}  // namespace melvora
