// The Requests window: the host's side of the guests' phones.
//
//   Address, Port      where phones reach the server: one of this machine's
//                      addresses (listed to pick from) and a port
//                      (remembered); Start / Stop serves there or stops.
//                      "0.0.0.0" or "::" (every address, none a phone can
//                      open) is refused, naming the machine's addresses
//   Walk-in guests     opens the address without a card; the TV shows it
//                      between songs while the server runs
//   Tables             the tables that get cards ("1-20, Bar"); Requests a
//                      minute and Waiting songs: the limits per table
//   Print Table Cards...  a PDF, one card per table with its QR code
//   New Night          new links for every table (after a question): the
//                      cards printed so far stop working
//   the list           time, table, guest, artist – title, state; Accept
//                      (or a double-click) adds the song to the song list
//                      with the card's table, Reject turns it down, Accept
//                      All takes every waiting one in order; a full list is
//                      told and the rest stay waiting. Reject Walk-ins turns
//                      down every walk-in request waiting at once (after a
//                      question)
// The title counts the requests waiting: "Requests (3 waiting)". A new
// request shows as soon as it arrives. Guests' texts are shown as text.
// Every button and field has its own Alt letter.
//
// Not modal, without an owner; one instance, its place and size kept. The
// window reads its controls and calls RequestHost (requests/requesthost.h).
#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableView;

namespace melvora {
class IDialogs;
}

namespace melvora::requests {

class RequestHost;
class RequestsModel;

class RequestsWindow final : public QWidget {
  Q_OBJECT

 public:
  RequestsWindow(RequestHost& host, IDialogs& dialogs, const QString& settingsFile, QWidget* parent = nullptr);
  ~RequestsWindow() override;

  void showWindow();
  RequestsModel& model() { return *model_; }
  // The waiting request of `row` selected (for the handlers below).
  void selectRow(int row);

  // Handlers.
  void StartStop_Click();
  void Settings_Change();
  void PrintCards_Click();
  void NewNight_Click();
  void Accept_Click();
  void Reject_Click();
  void AcceptAll_Click();
  void RejectWalkIns_Click();

  // Controls.
  QComboBox* addressBox = nullptr;
  QSpinBox* portBox = nullptr;
  QPushButton* startStopButton = nullptr;
  QLabel* urlLabel = nullptr;
  QCheckBox* walkInsCheck = nullptr;
  QLineEdit* tablesText = nullptr;
  QSpinBox* perMinuteBox = nullptr;
  QSpinBox* waitingBox = nullptr;
  QPushButton* printCardsButton = nullptr;
  QPushButton* newNightButton = nullptr;
  QTableView* requestsView = nullptr;
  QPushButton* acceptButton = nullptr;
  QPushButton* rejectButton = nullptr;
  QPushButton* acceptAllButton = nullptr;
  QPushButton* rejectWalkInsButton = nullptr;
  QLabel* statusLabel = nullptr;

 Q_SIGNALS:
  // The cards' PDF was written (or failed and was told).
  void cardsWritten(bool ok);

 private:
  void build();
  void showState();
  // The title's count of waiting requests, and which decisions can be made.
  void showTitle();
  QList<quint64> selectedWaiting() const;
  // Adds one request; false when the list was full (and that was told).
  // Accepts them as one change; says so once when the list is full.
  void acceptIds(const std::vector<quint64>& ids);

  RequestHost& host_;
  IDialogs& dialogs_;
  RequestsModel* model_ = nullptr;
  bool loading_ = false;
};

}  // namespace melvora::requests
