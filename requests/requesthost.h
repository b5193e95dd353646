// The host's side of the requests, on the GUI thread: the board, its saved
// copy and the server, the settings the host chose (remembered in
// `requests.conf`), and what Accept and Reject do. The Requests window is
// a view over it; app/main.cpp makes it once with the library's catalog and
// the song list.
//
//   start()    serves on the chosen address and port; the server is off
//              until the host starts it (never from a file or an argument),
//              and stops when this object goes
//   accept()   adds the request's song to the song list through its one add
//              rule (SongQueue::add, the table from the card), so the
//              rotation, the banner and the saved list see it like any
//              other song; a full list leaves it waiting
//   places     each waiting table's place in line follows the rotation
//   walkInLine the line the TV shows between songs while walk-ins are open
//              and the server runs ("" otherwise)
//
// Threads: the GUI thread's; the server's threads touch only the board.
#pragma once

#include "queue/songqueue.h"
#include "requests/requestboard.h"
#include "requests/requestserver.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <span>
#include <vector>

namespace melvora::queue {
class Rotation;
}

namespace melvora::requests {

class BoardFile;

struct HostSettings {
  QString address;     // the LAN address to serve on ("" until chosen)
  quint16 port = 8080;
  bool walkIns = false;
  QString tables = QStringLiteral("1-20");
  int perMinute = 10;
  int waiting = 3;
};

enum class AcceptOutcome { Added, NotWaiting, ListFull };

class RequestHost final : public QObject {
  Q_OBJECT

 public:
  struct Parts {
    CatalogSource catalog;
    queue::SongQueue& songs;
    queue::Rotation* rotation = nullptr;  // none: no place in line
    QString settingsFile;                 // "" keeps the settings in memory
    QString dataFolder;                   // "" keeps the board in memory
    ServerLimits limits = {};
    QString serverModule = {};            // the request server's module; "" finds it with the program's
  };
  explicit RequestHost(Parts parts, QObject* parent = nullptr);
  ~RequestHost() override;

  RequestBoard& board() { return board_; }
  const RequestBoard& board() const { return board_; }
  const HostSettings& settings() const { return settings_; }
  // Takes new settings (remembered); a running server keeps its address
  // until started again.
  void setSettings(const HostSettings& settings);

  RequestServer::Started start();
  void stop();
  bool isRunning() const;
  // "http://192.168.1.20:8080" while running, "" otherwise.
  QString url() const;
  QString walkInLine() const;
  // The address a table's card links to.
  QString tableLink(const GuestTable& table) const;

  AcceptOutcome accept(quint64 id);
  // Accepts many at once: their songs join the list as one change (one
  // save, one update of every view). An outcome per id, in order.
  std::vector<AcceptOutcome> acceptAll(const std::vector<quint64>& ids);
  bool reject(quint64 id);
  // Many at once, as one change of the board; how many were rejected.
  int reject(std::span<const quint64> ids);

  // Why phones cannot be sent to `typed`, "" when they can: not an address,
  // or one that names no single address of this machine ("0.0.0.0", "::"),
  // which is told with the machine's own addresses to choose from.
  static QString addressProblem(const QString& typed);

  // This machine's addresses a phone could reach, LAN IPv4 first, the
  // loopback last.
  static QList<QHostAddress> machineAddresses();
  // What went wrong with the saved copy of the board, "" when nothing did.
  QString boardFileError() const;
  RequestServer& server() { return *server_; }

 Q_SIGNALS:
  void runningChanged(bool running);
  void walkInLineChanged(const QString& line);
  // The saved board is back (the tables' tokens are tonight's).
  void boardLoaded();

 private:
  void loadSettings();
  void saveSettings() const;
  void updatePlaces();
  void announceWalkInLine();

  Parts parts_;
  HostSettings settings_;
  RequestBoard board_;
  std::unique_ptr<BoardFile> file_;
  std::unique_ptr<RequestServer> server_;
  QString walkInLine_;
};

}  // namespace melvora::requests
