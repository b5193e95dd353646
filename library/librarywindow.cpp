/*
 * A window that edits the library settings (folders and naming patterns), shows the shared
 * LibraryBuilder's progress and last report, and searches its catalog to add a song to the queue.
 * Every edit follows one path: change settings_, redraw the list with showFolders or showPatterns,
 * then apply(), which saves, hands the sources to the builder and shows progress. The builder's
 * progress and built signals drive the status line, and built reruns the search so the hits come
 * from the new catalog. Hits are indexes into hitsCatalog_, the catalog they were found in.
 */
#include "library/librarywindow.h"

#include "common/pathcodec.h"
#include "common/textrules.h"
#include "library/librarybuilder.h"
#include "platform/dialogs.h"
#include "queue/songqueue.h"
#include "widgets/placement.h"
#include "widgets/queuesong.h"

#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QStringListModel>
#include <QVBoxLayout>

namespace melvora {

namespace {

// The most hits the window lists; more words narrow them.
constexpr std::size_t kHitsShown = 500;

QPushButton* button(const QString& caption, const char* name, QWidget* parent) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setAutoDefault(false);
  return b;
}

}  // namespace

LibraryWindow::LibraryWindow(const Parts& parts, QWidget* parent)
    : QWidget(parent, Qt::Window), parts_(parts), settings_(LibrarySettings::load(parts.libraryFile)) {
  setObjectName(QStringLiteral("LibraryWindow"));
  setWindowTitle(QStringLiteral("Song Library"));
  build();
  resize(760, 560);
  new WindowPlace(*this, parts_.settingsFile, QStringLiteral("library"));
  showFolders();
  showPatterns();
  // Run once by hand so the pattern buttons start matching the empty text field: Add and Change
  // disabled.
  Pattern_Change();
  connect(&parts_.builder, &LibraryBuilder::progress, this, &LibraryWindow::showProgress);
  connect(&parts_.builder, &LibraryBuilder::built, this, &LibraryWindow::showBuilt);
  // The window can open while a build runs; it then shows the progress line, and otherwise the
  // report of the last build.
  if (parts_.builder.isBuilding())
    showProgress(0);
  else
    showBuilt(parts_.builder.lastReport());
}

LibraryWindow::~LibraryWindow() = default;

namespace {

// A line that comes and goes (an error, the build's progress) keeps the
// room of two lines, said or not: the boxes below it stay where the host
// aims at them. A longer text is whole in its tooltip.
void keepTwoLines(QLabel& label) {
  // Polishing first applies the style's font, so the metrics read below match what will be drawn.
  label.ensurePolished();
  const QMargins margins = label.contentsMargins();
  // Two line spacings plus the contents margins and twice the label margin; for example, a
  // 17-pixel line spacing with no margins gives 34 pixels.
  label.setFixedHeight(2 * label.fontMetrics().lineSpacing() + margins.top() + margins.bottom() + 2 * label.margin());
}

}  // namespace

void LibraryWindow::build() {
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;

  auto* folders = new QGroupBox(QStringLiteral("Folders with songs"), this);
  auto* foldersLayout = new QVBoxLayout(folders);
  foldersView = new QListWidget(folders);
  foldersView->setObjectName(QStringLiteral("foldersView"));
  foldersLayout->addWidget(foldersView, 1);
  auto* folderButtons = new QHBoxLayout;
  addFolderButton = button(QStringLiteral("Add Folder..."), "addFolderButton", folders);
  removeFolderButton = button(QStringLiteral("Remove Folder"), "removeFolderButton", folders);
  folderButtons->addWidget(addFolderButton);
  folderButtons->addWidget(removeFolderButton);
  folderButtons->addStretch(1);
  foldersLayout->addLayout(folderButtons);
  top->addWidget(folders, 1);

  auto* patterns = new QGroupBox(QStringLiteral("Naming patterns (tried in order)"), this);
  auto* patternsLayout = new QVBoxLayout(patterns);
  patternsView = new QListWidget(patterns);
  patternsView->setObjectName(QStringLiteral("patternsView"));
  patternsLayout->addWidget(patternsView, 1);
  patternText = new QLineEdit(patterns);
  patternText->setObjectName(QStringLiteral("patternText"));
  patternText->setPlaceholderText(QStringLiteral("{artist} - {title}"));
  patternText->setToolTip(QStringLiteral("Fields: {artist} {title} {disc} {ignore}; the rest is text the name holds."));
  patternsLayout->addWidget(patternText);
  patternError = new QLabel(patterns);
  patternError->setObjectName(QStringLiteral("patternError"));
  patternError->setTextFormat(Qt::PlainText);
  patternError->setWordWrap(true);
  patternError->setStyleSheet(QStringLiteral("color: #b00020;"));
  patternError->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  keepTwoLines(*patternError);
  patternsLayout->addWidget(patternError);
  auto* patternButtons = new QHBoxLayout;
  addPatternButton = button(QStringLiteral("Add Pattern"), "addPatternButton", patterns);
  replacePatternButton = button(QStringLiteral("Change"), "replacePatternButton", patterns);
  removePatternButton = button(QStringLiteral("Remove Pattern"), "removePatternButton", patterns);
  patternUpButton = button(QStringLiteral("Up"), "patternUpButton", patterns);
  patternDownButton = button(QStringLiteral("Down"), "patternDownButton", patterns);
  for (QPushButton* b : {addPatternButton, replacePatternButton, removePatternButton, patternUpButton, patternDownButton})
    patternButtons->addWidget(b);
  patternsLayout->addLayout(patternButtons);
  top->addWidget(patterns, 1);
  layout->addLayout(top, 2);

  auto* state = new QHBoxLayout;
  refreshButton = button(QStringLiteral("Refresh"), "refreshButton", this);
  progressBar = new QProgressBar(this);
  progressBar->setObjectName(QStringLiteral("progressBar"));
  // A 0 to 0 range shows a busy bar without a percentage, since the build's total is not known in
  // advance.
  progressBar->setRange(0, 0);
  progressBar->setTextVisible(false);
  progressBar->setMaximumWidth(120);
  statusLabel = new QLabel(this);
  statusLabel->setObjectName(QStringLiteral("statusLabel"));
  statusLabel->setTextFormat(Qt::PlainText);
  statusLabel->setWordWrap(true);
  statusLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  keepTwoLines(*statusLabel);
  // Hidden once the library is built, it keeps its room all the same.
  QSizePolicy barPolicy = progressBar->sizePolicy();
  barPolicy.setRetainSizeWhenHidden(true);
  progressBar->setSizePolicy(barPolicy);
  state->addWidget(refreshButton);
  state->addWidget(progressBar);
  state->addWidget(statusLabel, 1);
  layout->addLayout(state);

  auto* searchRow = new QHBoxLayout;
  auto* searchLabel = new QLabel(QStringLiteral("&Search:"), this);
  searchText = new QLineEdit(this);
  searchText->setObjectName(QStringLiteral("searchText"));
  searchText->setClearButtonEnabled(true);
  searchText->setPlaceholderText(QStringLiteral("Artist or title words"));
  searchLabel->setBuddy(searchText);
  addSongButton = button(QStringLiteral("Add To List"), "addSongButton", this);
  searchRow->addWidget(searchLabel);
  searchRow->addWidget(searchText, 1);
  searchRow->addWidget(addSongButton);
  layout->addLayout(searchRow);

  hitsModel_ = new QStringListModel(this);
  hitsView = new QListView(this);
  hitsView->setObjectName(QStringLiteral("hitsView"));
  hitsView->setModel(hitsModel_);
  hitsView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  hitsView->setUniformItemSizes(true);
  layout->addWidget(hitsView, 3);

  connect(addFolderButton, &QPushButton::clicked, this, &LibraryWindow::AddFolder_Click);
  connect(removeFolderButton, &QPushButton::clicked, this, &LibraryWindow::RemoveFolder_Click);
  connect(patternText, &QLineEdit::textChanged, this, &LibraryWindow::Pattern_Change);
  connect(patternText, &QLineEdit::returnPressed, this, &LibraryWindow::AddPattern_Click);
  connect(addPatternButton, &QPushButton::clicked, this, &LibraryWindow::AddPattern_Click);
  connect(replacePatternButton, &QPushButton::clicked, this, &LibraryWindow::ReplacePattern_Click);
  connect(removePatternButton, &QPushButton::clicked, this, &LibraryWindow::RemovePattern_Click);
  connect(patternUpButton, &QPushButton::clicked, this, [this] { MovePattern_Click(-1); });
  connect(patternDownButton, &QPushButton::clicked, this, [this] { MovePattern_Click(1); });
  // itemChanged also fires while showPatterns fills the list; patternTicked tells those apart
  // through showingPatterns_.
  connect(patternsView, &QListWidget::itemChanged, this, &LibraryWindow::patternTicked);
  // Choosing a row copies its text into the field for editing. Row -1, as after a clear, is
  // ignored.
  connect(patternsView, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row >= 0 && row < int(settings_.patterns.size())) patternText->setText(settings_.patterns[std::size_t(row)].text);
  });
  connect(refreshButton, &QPushButton::clicked, this, &LibraryWindow::Refresh_Click);
  connect(searchText, &QLineEdit::textChanged, this, &LibraryWindow::Search_Change);
  connect(searchText, &QLineEdit::returnPressed, this, &LibraryWindow::AddSong_Click);
  connect(addSongButton, &QPushButton::clicked, this, &LibraryWindow::AddSong_Click);
  connect(hitsView, &QListView::doubleClicked, this, [this] { AddSong_Click(); });
}

void LibraryWindow::showWindow() {
  bringToFront(*this);
  searchText->setFocus();
}

void LibraryWindow::showFolders() {
  foldersView->clear();
  for (const QString& folder : settings_.folders) foldersView->addItem(displayPath(folder));
  removeFolderButton->setEnabled(!settings_.folders.isEmpty());
}

void LibraryWindow::showPatterns() {
  // Set while the list is refilled, so the itemChanged signals from the new check boxes are not
  // taken as the host ticking them.
  showingPatterns_ = true;
  // The row is kept across the clear so the same row stays chosen after a redraw, if it still
  // exists.
  const int row = patternsView->currentRow();
  patternsView->clear();
  for (const PatternChoice& choice : settings_.patterns) {
    auto* item = new QListWidgetItem(choice.text, patternsView);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(choice.used ? Qt::Checked : Qt::Unchecked);
  }
  if (row >= 0 && row < patternsView->count()) patternsView->setCurrentRow(row);
  showingPatterns_ = false;
}

// Saves first, then setSources stops any running build and starts a new one. The progress line is
// shown at once, because built only comes when that build ends.
void LibraryWindow::apply() {
  settings_.save(parts_.libraryFile);
  parts_.builder.setSources(settings_.folders, settings_.usedPatterns());
  showProgress(0);
}

void LibraryWindow::AddFolder_Click() {
  // The dialog opens at the folder added last, or at home when there is none.
  const QString start = settings_.folders.isEmpty() ? QDir::homePath() : settings_.folders.back();
  const QString chosen = parts_.dialogs.folderName(QStringLiteral("Add a Folder of Songs"), start);
  if (chosen.isEmpty()) return;
  // Cleaned first, so "songs/" and "songs" are one entry; the duplicate check compares the cleaned
  // text exactly.
  const QString folder = QDir::cleanPath(chosen);
  if (settings_.folders.contains(folder)) return;
  settings_.folders.push_back(folder);
  showFolders();
  apply();
}

void LibraryWindow::RemoveFolder_Click() {
  const int row = foldersView->currentRow();
  if (row < 0 || row >= settings_.folders.size()) return;
  settings_.folders.removeAt(row);
  showFolders();
  apply();
}

bool LibraryWindow::patternIsValid() {
  const auto parsed = NamingPattern::parse(patternText->text());
  // Empty text shows no error, yet it still returns false, so the buttons stay disabled.
  if (parsed.pattern || patternText->text().isEmpty()) {
    patternError->clear();
    patternError->setToolTip(QString());
    return parsed.pattern.has_value();
  }
  // The parse error's position counts from 0 and is shown counting from 1: position 4 reads "at
  // character 5".
  patternError->setText(QStringLiteral("%1 (at character %2)").arg(parsed.error.message).arg(parsed.error.position + 1));
  patternError->setToolTip(patternError->text());
  return false;
}

void LibraryWindow::Pattern_Change() {
  const bool valid = patternIsValid();
  addPatternButton->setEnabled(valid);
  // Change also needs a chosen row to replace.
  replacePatternButton->setEnabled(valid && patternsView->currentRow() >= 0);
}

void LibraryWindow::AddPattern_Click() {
  const auto parsed = NamingPattern::parse(patternText->text());
  // Enter in the field reaches here even when the Add button is disabled, so the text is checked
  // again.
  if (!parsed.pattern) {
    // Where the host types: the cursor goes to the fault.
    patternIsValid();
    patternText->setFocus();
    patternText->setCursorPosition(int(parsed.error.position));
    return;
  }
  // A new pattern is ticked and goes last, so it is tried after all the others.
  settings_.patterns.push_back({patternText->text(), true});
  showPatterns();
  // Choosing the new row copies its own text back into the field through currentRowChanged.
  patternsView->setCurrentRow(patternsView->count() - 1);
  apply();
}

void LibraryWindow::ReplacePattern_Click() {
  const int row = patternsView->currentRow();
  const auto parsed = NamingPattern::parse(patternText->text());
  if (row < 0 || row >= int(settings_.patterns.size())) return;
  if (!parsed.pattern) {
    patternIsValid();
    patternText->setFocus();
    patternText->setCursorPosition(int(parsed.error.position));
    return;
  }
  // Only the text changes; the pattern keeps its ticked state and its place in the order.
  settings_.patterns[std::size_t(row)].text = patternText->text();
  showPatterns();
  apply();
}

void LibraryWindow::RemovePattern_Click() {
  const int row = patternsView->currentRow();
  if (row < 0 || row >= int(settings_.patterns.size())) return;
  settings_.patterns.erase(settings_.patterns.begin() + row);
  showPatterns();
  apply();
}

void LibraryWindow::MovePattern_Click(int by) {
  const int row = patternsView->currentRow();
  const int to = row + by;
  // Up on the first row gives to = -1, and Down on the last gives to = size; both leave the order
  // unchanged.
  if (row < 0 || to < 0 || to >= int(settings_.patterns.size())) return;
  std::swap(settings_.patterns[std::size_t(row)], settings_.patterns[std::size_t(to)]);
  showPatterns();
  // Set after the redraw so the selection follows the moved pattern.
  patternsView->setCurrentRow(to);
  apply();
}

void LibraryWindow::patternTicked(QListWidgetItem* item) {
  if (showingPatterns_) return;
  const int row = patternsView->row(item);
  if (row < 0 || row >= int(settings_.patterns.size())) return;
  bool used = item->checkState() == Qt::Checked;
  // A text that does not parse is never marked used; when that leaves settings_ unchanged, nothing
  // is saved and no rebuild starts.
  if (used && !NamingPattern::parse(settings_.patterns[std::size_t(row)].text).pattern) used = false;
  if (settings_.patterns[std::size_t(row)].used == used) return;
  settings_.patterns[std::size_t(row)].used = used;
  apply();
}

void LibraryWindow::Refresh_Click() {
  parts_.builder.refresh();
  showProgress(0);
}

void LibraryWindow::showProgress(qint64 files) {
  progressBar->setVisible(true);
  // Refresh stays enabled during a build; the builder then runs one more build after the current
  // one.
  refreshButton->setEnabled(true);
  statusLabel->setText(files > 0 ? QStringLiteral("Reading the folders... %1").arg(countText(files, u"file", u"files", QLocale()))
                                 : QStringLiteral("Reading the folders..."));
}

void LibraryWindow::showBuilt(const LibraryBuildReport& report) {
  if (parts_.builder.isBuilding()) return;  // another build follows at once
  progressBar->setVisible(false);
  QString text;
  if (settings_.folders.isEmpty()) {
    text = QStringLiteral("Add the folders that hold your songs.");
  } else {
    text = countText(qint64(report.songs), u"song", u"songs", QLocale()) + QStringLiteral(" in ") +
           countText(report.files, u"file", u"files", QLocale());
    // problems keeps only the first folders while problemCount counts them all, so the line gives
    // the full count and names the first folder with its reason.
    if (report.problemCount > 0 && !report.problems.empty())
      text += QStringLiteral("; %1 could not be read, such as \"%2\" (%3)")
                  .arg(countText(report.problemCount, u"folder", u"folders"))
                  .arg(displayPath(report.problems.front().folder), report.problems.front().reason);
  }
  statusLabel->setText(text);
  statusLabel->setToolTip(text);
  // Searched again so the hits come from the catalog this build made.
  Search_Change();
}

void LibraryWindow::Search_Change() {
  // The builder's catalog is never null (empty before the first build), so it is used unchecked.
  // Keeping it here makes later row lookups read the same catalog even after the builder swaps in
  // a new one.
  hitsCatalog_ = parts_.builder.catalog();
  hits_ = hitsCatalog_->search(searchText->text(), kHitsShown);
  QStringList texts;
  texts.reserve(qsizetype(hits_.size()));
  for (const std::size_t hit : hits_) texts.push_back(hitsCatalog_->displayText(hit));
  hitsModel_->setStringList(texts);
  // The first hit is made current so Enter in the search field adds it.
  if (!hits_.empty()) hitsView->setCurrentIndex(hitsModel_->index(0));
  addSongButton->setEnabled(!hits_.empty());
}

QString LibraryWindow::hitText(int row) const {
  return row >= 0 && row < hitCount() ? hitsModel_->stringList().at(row) : QString();
}

void LibraryWindow::selectHit(int row) { hitsView->setCurrentIndex(hitsModel_->index(row)); }

void LibraryWindow::AddSong_Click() {
  const int row = hitsView->currentIndex().row();
  if (row < 0 || row >= hitCount()) return;
  // hits_ indexes hitsCatalog_, the catalog the search ran on, not the builder's current one.
  const Song song = hitsCatalog_->song(hits_[std::size_t(row)]);
  // The question first; a full list is told after it.
  const QString answer = parts_.dialogs.inputBox(tableQuestionPrompt(), tableQuestionTitle());
  // The song's path goes to the queue as bytes, so a name that is not UTF-8 comes back unchanged.
  if (parts_.songs.add({answer, song.display, pathToBytes(song.path)}) == queue::AddResult::ListFull)
    parts_.dialogs.messageBox(songListFullMessage(), IDialogs::Icon::Warning);
}

}  // namespace melvora
