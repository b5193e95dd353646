/*
 * Builds the History window around a HistoryModel it creates: a filter line above, the record
 * table, and a count label and export button below. The filter's text goes straight to the model's
 * setFilter. The model's reset, row and loadedChanged signals all lead to showCount, which keeps
 * the label and the export button's state in step with the rows shown. Export asks the dialogs for
 * a file, turns the button off and hands the writing to the model, whose callback calls showCount,
 * warns on failure and emits exported.
 */
#include "console/historywindow.h"

#include "common/pathcodec.h"
#include "common/textrules.h"
#include "history/historymodel.h"
#include "history/historystore.h"
#include "platform/dialogs.h"
#include "widgets/placement.h"

#include <QDate>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace melvora::console {

namespace {
// A cell's margins and the header's sort mark around its text.
constexpr int kCellPadding = 16;
}  // namespace

// Every model signal is connected before attach, so whatever attach sets off reaches showCount;
// the last showCount sets the label before any signal comes.
HistoryWindow::HistoryWindow(history::HistoryStore& store, IDialogs& dialogs, const QString& settingsFile,
                             QWidget* parent)
    : QWidget(parent, Qt::Window), dialogs_(dialogs) {
  setObjectName(QStringLiteral("HistoryWindow"));
  setWindowTitle(QStringLiteral("History"));
  // Parented to the window, which deletes it.
  model_ = new history::HistoryModel(this);

  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  auto* filterLabel = new QLabel(QStringLiteral("Table or title:"), this);
  filterText = new QLineEdit(this);
  filterText->setObjectName(QStringLiteral("filterText"));
  filterText->setClearButtonEnabled(true);
  filterText->setPlaceholderText(QStringLiteral("Type to filter"));
  filterLabel->setBuddy(filterText);
  top->addWidget(filterLabel);
  top->addWidget(filterText, 1);
  layout->addLayout(top);

  recordsView = new QTableView(this);
  recordsView->setObjectName(QStringLiteral("recordsView"));
  recordsView->setModel(model_);
  recordsView->setSelectionBehavior(QAbstractItemView::SelectRows);
  recordsView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  recordsView->verticalHeader()->hide();
  recordsView->horizontalHeader()->setStretchLastSection(false);
  // Only the title stretches, so a long title never narrows the other columns.
  recordsView->horizontalHeader()->setSectionResizeMode(history::HistoryModel::TitleColumn, QHeaderView::Stretch);
  recordsView->setColumnWidth(history::HistoryModel::TableColumn, 110);
  // The other columns as wide as their texts in the host's font and locale:
  // a time cut off reads as another time.
  for (const auto& [column, least] : {std::pair{history::HistoryModel::NightColumn, 95},
                                      std::pair{history::HistoryModel::TimeColumn, 60},
                                      std::pair{history::HistoryModel::PlayedColumn, 60},
                                      std::pair{history::HistoryModel::KeyColumn, 45}}) {
    // Each width is the largest of the floor, each widest text the model gives for the column, and
    // the header, the last two plus kCellPadding: a 50-pixel header over 30-pixel texts in the
    // Time column gives max(60, 46, 66) = 66.
    int width = least;
    for (const QString& text : history::HistoryModel::widestTexts(column))
      width = std::max(width, recordsView->fontMetrics().horizontalAdvance(text) + kCellPadding);
    const QString header = model_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    width = std::max(width, recordsView->horizontalHeader()->fontMetrics().horizontalAdvance(header) + kCellPadding);
    recordsView->setColumnWidth(column, width);
  }
  layout->addWidget(recordsView, 1);

  auto* bottom = new QHBoxLayout;
  countLabel = new QLabel(this);
  exportButton = new QPushButton(QStringLiteral("Export CSV..."), this);
  exportButton->setObjectName(QStringLiteral("exportButton"));
  exportButton->setAutoDefault(false);
  bottom->addWidget(countLabel, 1);
  bottom->addWidget(exportButton);
  layout->addLayout(bottom);

  resize(720, 460);
  // Keeps the window's place and size under "history" in settingsFile; the object is held in no
  // member.
  new WindowPlace(*this, settingsFile, QStringLiteral("history"));

  connect(filterText, &QLineEdit::textChanged, this, &HistoryWindow::Filter_Change);
  connect(exportButton, &QPushButton::clicked, this, &HistoryWindow::Export_Click);
  connect(model_, &QAbstractItemModel::modelReset, this, &HistoryWindow::showCount);
  connect(model_, &QAbstractItemModel::rowsInserted, this, &HistoryWindow::showCount);
  connect(model_, &QAbstractItemModel::rowsRemoved, this, &HistoryWindow::showCount);
  connect(model_, &history::HistoryModel::loadedChanged, this, &HistoryWindow::showCount);
  model_->attach(store);
  showCount();
}

HistoryWindow::~HistoryWindow() = default;

void HistoryWindow::showWindow() {
  bringToFront(*this);
  // Focus on the filter lets the host type straight away.
  filterText->setFocus();
}

void HistoryWindow::Filter_Change() { model_->setFilter(filterText->text()); }

void HistoryWindow::showCount() {
  // Until the records are loaded, the label says reading or gives the load error, and export stays
  // off.
  if (!model_->loaded()) {
    countLabel->setText(model_->loadError().isEmpty()
                            ? QStringLiteral("Reading the history...")
                            : QStringLiteral("The history cannot be read: %1").arg(model_->loadError()));
    exportButton->setEnabled(false);
    return;
  }
  const int shown = model_->rowCount();
  const int all = model_->totalCount();
  // 3 rows shown of 120 reads "3 of 120 songs", all shown reads "120 songs"; export needs at least
  // one row shown.
  countLabel->setText(shown == all ? countText(all, u"song", u"songs")
                                   : QStringLiteral("%1 of %2").arg(shown).arg(countText(all, u"song", u"songs")));
  exportButton->setEnabled(shown > 0);
}

void HistoryWindow::Export_Click() {
  if (model_->rowCount() == 0) return;
  // Suggests a file in Documents named with today's date in ISO form.
  const QString suggested = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                                .filePath(QStringLiteral("Melvora history %1.csv").arg(QDate::currentDate().toString(Qt::ISODate)));
  const QString file = dialogs_.saveFileName(QStringLiteral("Export History"), suggested, QStringLiteral("CSV files (*.csv)"));
  // An empty name means the dialog was cancelled.
  if (file.isEmpty()) return;
  // Off while writing so a second export cannot start; the callback's showCount turns it back on
  // only if rows are shown then.
  exportButton->setEnabled(false);
  model_->exportShown(file, [this, file](const history::CsvWritten& written) {
    showCount();
    if (!written.ok)
      dialogs_.messageBox(QStringLiteral("The history could not be exported to \"%1\": %2.")
                              .arg(displayPath(file), written.error),
                          IDialogs::Icon::Warning);
    // Emitted after any failure message, whether the write worked or not.
    Q_EMIT exported(written.ok);
  });
}

}  // namespace melvora::console
