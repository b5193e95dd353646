/*
 * Builds the Requests window and wires its controls to a RequestHost and to a RequestsModel over
 * the host's board. The controls are filled from the host's settings, and every later edit goes
 * through Settings_Change, which writes the whole settings back. The model's inserts, changes and
 * resets and the view's selection all lead to showTitle, which recounts the waiting requests and
 * enables the decision buttons; the host's runningChanged leads to showState. Decisions call the
 * host and then refresh the model at once instead of waiting for its poll. Table cards are written
 * on the global thread pool and their outcome is posted back to the GUI thread, guarded by a
 * QPointer.
 */
#include "requests/requestswindow.h"

#include "common/pathcodec.h"
#include "common/textrules.h"
#include "platform/dialogs.h"
#include "requests/requesthost.h"
#include "requests/requestsmodel.h"
#include "requests/tablecards.h"
#include "widgets/placement.h"
#include "widgets/queuesong.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QItemSelectionModel>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableView>
#include <QThreadPool>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>
#include <span>

namespace melvora::requests {

namespace {

// The label's Alt letter moves the focus to `buddy`.
QLabel* buddyLabel(const QString& text, QWidget* buddy, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setBuddy(buddy);
  return label;
}

// Auto-default is off so a focused button does not become the default button; the object name is
// given by `name`.
QPushButton* button(const QString& caption, const char* name, QWidget* parent) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setAutoDefault(false);
  return b;
}

}  // namespace

// The model is made before build(), which hands it to the table view.
RequestsWindow::RequestsWindow(RequestHost& host, IDialogs& dialogs, const QString& settingsFile, QWidget* parent)
    : QWidget(parent, Qt::Window), host_(host), dialogs_(dialogs) {
  setObjectName(QStringLiteral("RequestsWindow"));
  model_ = new RequestsModel(host_.board(), this);
  build();
  resize(780, 520);
  // Keeps the window's place and size in `settingsFile` under the key "requests".
  new WindowPlace(*this, settingsFile, QStringLiteral("requests"));
  connect(model_, &QAbstractItemModel::rowsInserted, this, &RequestsWindow::showTitle);
  connect(model_, &QAbstractItemModel::dataChanged, this, &RequestsWindow::showTitle);
  connect(model_, &QAbstractItemModel::modelReset, this, &RequestsWindow::showTitle);
  connect(&host_, &RequestHost::runningChanged, this, &RequestsWindow::showState);
  // A loaded board is read at once instead of at the model's next poll.
  connect(&host_, &RequestHost::boardLoaded, model_, &RequestsModel::refresh);
  // Accept and Reject act on the waiting requests selected: none, nothing
  // to press.
  connect(requestsView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &RequestsWindow::showTitle);
  // Run once so the button, address text, title and enabled buttons match the state before any
  // signal arrives.
  showState();
  showTitle();
}

RequestsWindow::~RequestsWindow() = default;

void RequestsWindow::build() {
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;

  auto* serveRow = new QHBoxLayout;
  addressBox = new QComboBox(this);
  addressBox->setObjectName(QStringLiteral("addressBox"));
  // Editable: an address can be typed as well as picked from the machine's addresses.
  addressBox->setEditable(true);
  addressBox->setMinimumContentsLength(18);
  for (const QHostAddress& address : RequestHost::machineAddresses()) addressBox->addItem(address.toString());
  portBox = new QSpinBox(this);
  portBox->setObjectName(QStringLiteral("portBox"));
  // Ports below 1024 cannot be chosen; a remembered one below that is shown as 8080 further down.
  portBox->setRange(1024, 65535);
  startStopButton = button(QStringLiteral("&Start"), "startStopButton", this);
  serveRow->addWidget(addressBox, 1);
  serveRow->addWidget(buddyLabel(QStringLiteral("P&ort:"), portBox, this));
  serveRow->addWidget(portBox);
  serveRow->addWidget(startStopButton);
  form->addRow(buddyLabel(QStringLiteral("A&ddress:"), addressBox, this), serveRow);

  urlLabel = new QLabel(this);
  urlLabel->setObjectName(QStringLiteral("urlLabel"));
  urlLabel->setTextFormat(Qt::PlainText);
  urlLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Not a field to jump to: no buddy, no Alt letter.
  form->addRow(new QLabel(QStringLiteral("Phones open:"), this), urlLabel);

  walkInsCheck = new QCheckBox(QStringLiteral("Walk-in &guests (the TV shows the address between songs)"), this);
  walkInsCheck->setObjectName(QStringLiteral("walkInsCheck"));
  form->addRow(QString(), walkInsCheck);

  auto* tablesRow = new QHBoxLayout;
  tablesText = new QLineEdit(this);
  tablesText->setObjectName(QStringLiteral("tablesText"));
  tablesText->setPlaceholderText(QStringLiteral("1-20, Bar, Booth A"));
  perMinuteBox = new QSpinBox(this);
  perMinuteBox->setObjectName(QStringLiteral("perMinuteBox"));
  perMinuteBox->setRange(1, 100);
  waitingBox = new QSpinBox(this);
  waitingBox->setObjectName(QStringLiteral("waitingBox"));
  waitingBox->setRange(1, 20);
  tablesRow->addWidget(tablesText, 1);
  tablesRow->addWidget(buddyLabel(QStringLiteral("Requests a &minute:"), perMinuteBox, this));
  tablesRow->addWidget(perMinuteBox);
  tablesRow->addWidget(buddyLabel(QStringLiteral("Wa&iting songs:"), waitingBox, this));
  tablesRow->addWidget(waitingBox);
  form->addRow(buddyLabel(QStringLiteral("&Tables:"), tablesText, this), tablesRow);
  layout->addLayout(form);

  auto* cardsRow = new QHBoxLayout;
  printCardsButton = button(QStringLiteral("&Print Table Cards..."), "printCardsButton", this);
  newNightButton = button(QStringLiteral("&New Night"), "newNightButton", this);
  cardsRow->addWidget(printCardsButton);
  cardsRow->addWidget(newNightButton);
  cardsRow->addStretch(1);
  layout->addLayout(cardsRow);

  requestsView = new QTableView(this);
  requestsView->setObjectName(QStringLiteral("requestsView"));
  requestsView->setModel(model_);
  requestsView->setSelectionBehavior(QAbstractItemView::SelectRows);
  requestsView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  requestsView->verticalHeader()->hide();
  // The song column takes the room left after the fixed widths of the others.
  requestsView->horizontalHeader()->setSectionResizeMode(RequestsModel::SongColumn, QHeaderView::Stretch);
  requestsView->setColumnWidth(RequestsModel::TimeColumn, 55);
  requestsView->setColumnWidth(RequestsModel::TableColumn, 100);
  requestsView->setColumnWidth(RequestsModel::GuestColumn, 130);
  requestsView->setColumnWidth(RequestsModel::StateColumn, 80);
  layout->addWidget(requestsView, 1);

  auto* decideRow = new QHBoxLayout;
  acceptButton = button(QStringLiteral("&Accept"), "acceptButton", this);
  rejectButton = button(QStringLiteral("&Reject"), "rejectButton", this);
  acceptAllButton = button(QStringLiteral("Accept A&ll"), "acceptAllButton", this);
  rejectWalkInsButton = button(QStringLiteral("Reject &Walk-ins"), "rejectWalkInsButton", this);
  statusLabel = new QLabel(this);
  statusLabel->setObjectName(QStringLiteral("statusLabel"));
  statusLabel->setTextFormat(Qt::PlainText);
  decideRow->addWidget(acceptButton);
  decideRow->addWidget(rejectButton);
  decideRow->addWidget(acceptAllButton);
  decideRow->addWidget(rejectWalkInsButton);
  decideRow->addWidget(statusLabel, 1);
  layout->addLayout(decideRow);

  // The settings as remembered.
  loading_ = true;
  // loading_ makes Settings_Change return at once while the controls are filled from the
  // remembered settings.
  const HostSettings& s = host_.settings();
  if (!s.address.isEmpty()) {
    // A remembered address that is not among the machine's is put first so it can be shown and
    // chosen.
    if (addressBox->findText(s.address) < 0) addressBox->insertItem(0, s.address);
    addressBox->setCurrentText(s.address);
  }
  // A remembered port of 0 or 80 shows as 8080; 8081 shows as it is.
  portBox->setValue(s.port >= 1024 ? s.port : 8080);
  walkInsCheck->setChecked(s.walkIns);
  tablesText->setText(s.tables);
  perMinuteBox->setValue(s.perMinute);
  waitingBox->setValue(s.waiting);
  loading_ = false;

  connect(startStopButton, &QPushButton::clicked, this, &RequestsWindow::StartStop_Click);
  connect(addressBox, &QComboBox::currentTextChanged, this, &RequestsWindow::Settings_Change);
  connect(portBox, &QSpinBox::valueChanged, this, &RequestsWindow::Settings_Change);
  connect(walkInsCheck, &QCheckBox::toggled, this, &RequestsWindow::Settings_Change);
  // The tables are written back once an edit ends, not at every key.
  connect(tablesText, &QLineEdit::editingFinished, this, &RequestsWindow::Settings_Change);
  connect(perMinuteBox, &QSpinBox::valueChanged, this, &RequestsWindow::Settings_Change);
  connect(waitingBox, &QSpinBox::valueChanged, this, &RequestsWindow::Settings_Change);
  connect(printCardsButton, &QPushButton::clicked, this, &RequestsWindow::PrintCards_Click);
  connect(newNightButton, &QPushButton::clicked, this, &RequestsWindow::NewNight_Click);
  connect(acceptButton, &QPushButton::clicked, this, &RequestsWindow::Accept_Click);
  connect(rejectButton, &QPushButton::clicked, this, &RequestsWindow::Reject_Click);
  connect(acceptAllButton, &QPushButton::clicked, this, &RequestsWindow::AcceptAll_Click);
  connect(rejectWalkInsButton, &QPushButton::clicked, this, &RequestsWindow::RejectWalkIns_Click);
  // A double-click makes its row the current one, so Accept_Click acts on it when nothing else
  // waiting is selected.
  connect(requestsView, &QTableView::doubleClicked, this, [this] { Accept_Click(); });
}

void RequestsWindow::showWindow() {
  bringToFront(*this);
}

void RequestsWindow::showState() {
  const bool running = host_.isRunning();
  startStopButton->setText(running ? QStringLiteral("&Stop") : QStringLiteral("&Start"));
  urlLabel->setText(running ? host_.url() : QStringLiteral("(not serving)"));
}

void RequestsWindow::showTitle() {
  const int waiting = model_->waitingCount();
  // With 3 waiting the title is "Requests (3 waiting)"; with none it is just "Requests".
  setWindowTitle(waiting > 0 ? QStringLiteral("Requests (%1 waiting)").arg(waiting) : QStringLiteral("Requests"));
  acceptAllButton->setEnabled(waiting > 0);
  rejectWalkInsButton->setEnabled(model_->waitingWalkIns() > 0);
  // Accept and Reject are enabled only when selectedWaiting would give them an id to act on.
  const bool chosen = !selectedWaiting().isEmpty();
  acceptButton->setEnabled(chosen);
  rejectButton->setEnabled(chosen);
}

// Starts from the host's settings, so values without a control here keep theirs; the address is
// trimmed of spaces.
void RequestsWindow::Settings_Change() {
  if (loading_) return;
  HostSettings s = host_.settings();
  s.address = addressBox->currentText().trimmed();
  // The spin box's range 1024 to 65535 fits a quint16.
  s.port = quint16(portBox->value());
  s.walkIns = walkInsCheck->isChecked();
  s.tables = tablesText->text();
  s.perMinute = perMinuteBox->value();
  s.waiting = waitingBox->value();
  host_.setSettings(s);
}

void RequestsWindow::StartStop_Click() {
  // Running: stop and say so; no question is asked.
  if (host_.isRunning()) {
    host_.stop();
    statusLabel->setText(QStringLiteral("Stopped: phones cannot reach the program."));
    return;
  }
  // The controls' values are written first so the server starts where the window shows.
  Settings_Change();
  const RequestServer::Started started = host_.start();
  if (!started.ok) {
    // The message names the address and port from the settings just written, and the server's
    // reason.
    dialogs_.messageBox(QStringLiteral("The requests cannot be served on %1 port %2: %3")
                            .arg(host_.settings().address)
                            .arg(host_.settings().port)
                            .arg(started.error),
                        IDialogs::Icon::Warning);
    return;
  }
  statusLabel->setText(QStringLiteral("Serving: phones can open the tables' links."));
}

void RequestsWindow::PrintCards_Click() {
  // The cards link to the address, so the shown one is written back and checked before anything
  // else.
  Settings_Change();
  if (const QString problem = RequestHost::addressProblem(host_.settings().address); !problem.isEmpty()) {
    QString text = QStringLiteral("Choose the address phones reach this machine at first: the cards link to it.");
    // The problem's own text is added only when an address was typed; an empty one gets just the
    // first sentence.
    if (!host_.settings().address.isEmpty()) text += QLatin1Char(' ') + problem;
    dialogs_.messageBox(text, IDialogs::Icon::Information);
    return;
  }
  std::vector<TableCard> cards;
  // One card per table of the board, each with the host's link for it.
  for (const GuestTable& table : host_.board().tables()) cards.push_back({table.name, host_.tableLink(table)});
  if (cards.empty()) {
    dialogs_.messageBox(QStringLiteral("There are no tables: type them under \"Tables\" first."), IDialogs::Icon::Information);
    return;
  }
  // The suggested file is in the documents folder, named with today's date in ISO form.
  const QString suggested = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                                .filePath(QStringLiteral("Table cards %1.pdf").arg(QDate::currentDate().toString(Qt::ISODate)));
  const QString file = dialogs_.saveFileName(QStringLiteral("Print Table Cards"), suggested, QStringLiteral("PDF files (*.pdf)"));
  // An empty name means the save dialog was cancelled.
  if (file.isEmpty()) return;
  // Disabled until the result comes back, so a second job cannot start while one is writing.
  printCardsButton->setEnabled(false);
  statusLabel->setText(QStringLiteral("Writing the cards..."));
  // The window may be closed and destroyed while the pool writes; the posted result checks this
  // pointer first.
  QPointer<RequestsWindow> window(this);
  // The cards are moved into the task, and the PDF is written on a pool thread so the window keeps
  // answering.
  QThreadPool::globalInstance()->start([window, file, cards = std::move(cards)] {
    const CardsWritten written = writeTableCards(file, cards);
    // Queued on qApp, the result runs on the application object's thread, where the window's
    // widgets may be touched.
    QMetaObject::invokeMethod(qApp, [window, written, file] {
      if (!window) return;
      window->printCardsButton->setEnabled(true);
      if (written.ok) {
        window->statusLabel->setText(QStringLiteral("The cards are in \"%1\".").arg(displayPath(file)));
      } else {
        window->statusLabel->clear();
        window->dialogs_.messageBox(QStringLiteral("The table cards could not be written: %1").arg(written.error),
                                    IDialogs::Icon::Warning);
      }
      // Emitted on success and on failure alike, after the window has shown the result.
      Q_EMIT window->cardsWritten(written.ok);
    }, Qt::QueuedConnection);
  });
}

void RequestsWindow::NewNight_Click() {
  if (!dialogs_.askYesNo(QStringLiteral("Start a new night? Every table gets a new link: the cards printed so far stop "
                                        "working and must be printed again. Requests still waiting stay."),
                         QStringLiteral("New Night")))
    return;
  // The refresh shows the board's new state at once, without waiting for the poll.
  host_.board().newNight();
  model_->refresh();
  statusLabel->setText(QStringLiteral("A new night: print the table cards again."));
}

// Waiting ids of the selected rows, in the selection model's order; decided rows are skipped. When
// that leaves none, the current row is used if it is waiting, so one selected accepted row and a
// waiting current row give the current one.
QList<quint64> RequestsWindow::selectedWaiting() const {
  QList<quint64> ids;
  for (const QModelIndex& index : requestsView->selectionModel()->selectedRows()) {
    const GuestRequest& r = model_->at(index.row());
    if (r.state == RequestState::Waiting) ids.push_back(r.id);
  }
  if (ids.isEmpty() && requestsView->currentIndex().isValid()) {
    const GuestRequest& r = model_->at(requestsView->currentIndex().row());
    if (r.state == RequestState::Waiting) ids.push_back(r.id);
  }
  return ids;
}

void RequestsWindow::selectRow(int row) {
  requestsView->selectRow(row);
  // The current index is set too, so the fallback in selectedWaiting finds the row.
  requestsView->setCurrentIndex(model_->index(row, 0));
}

void RequestsWindow::acceptIds(const std::vector<quint64>& ids) {
  // All ids go to the host in one call; however many come back ListFull, the full list is told
  // once.
  const std::vector<AcceptOutcome> outcomes = host_.acceptAll(ids);
  model_->refresh();
  if (std::find(outcomes.begin(), outcomes.end(), AcceptOutcome::ListFull) != outcomes.end())
    dialogs_.messageBox(songListFullMessage(), IDialogs::Icon::Warning);
}

void RequestsWindow::Accept_Click() {
  const QList<quint64> chosen = selectedWaiting();
  acceptIds({chosen.begin(), chosen.end()});
}

void RequestsWindow::Reject_Click() {
  const QList<quint64> ids = selectedWaiting();
  // The span points into `ids`, which lives until the end of this handler.
  host_.reject(std::span(ids.constData(), std::size_t(ids.size())));
  model_->refresh();
}

void RequestsWindow::RejectWalkIns_Click() {
  // Counted before the question for its text; the status then reports the board's own count of
  // those rejected, which can differ if the board changed meanwhile.
  const int waiting = model_->waitingWalkIns();
  if (waiting == 0) return;
  if (!dialogs_.askYesNo(QStringLiteral("Reject the %1 waiting? Their guests see them turned down; the tables' "
                                        "requests stay.")
                             .arg(countText(waiting, u"walk-in request", u"walk-in requests")),
                         QStringLiteral("Reject Walk-ins")))
    return;
  const int rejected = host_.board().rejectWaitingWalkIns();
  model_->refresh();
  statusLabel->setText(
      QStringLiteral("Rejected %1.").arg(countText(rejected, u"walk-in request", u"walk-in requests")));
}

void RequestsWindow::AcceptAll_Click() {
  std::vector<quint64> ids;
  // Reads the board, not the model's rows, so requests arrived since the last poll are accepted
  // too, in the board's order.
  for (const GuestRequest& r : host_.board().requests())
    if (r.state == RequestState::Waiting) ids.push_back(r.id);
  acceptIds(ids);
}

}  // namespace melvora::requests
