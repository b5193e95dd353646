/*
 * Joins the request board to the host's window: it reads and clamps the remembered settings, makes
 * the server and, when a data folder is given, the saved board, and keeps the board's limits,
 * tables and walk-in switch in step with the settings. Accepting reads the board's last published
 * list, hands the waiting requests' songs to the song list in one addAll, and then decides on the
 * board only the ones the list took. Places in line are worked out again from the rotation
 * whenever the rotation or the song list changes.
 */
#include "requests/requesthost.h"

#include "common/pathcodec.h"
#include "common/textrules.h"
#include "queue/rotation.h"
#include "requests/boardfile.h"

#include <QFile>
#include <QNetworkInterface>
#include <QSettings>

#include <algorithm>

namespace melvora::requests {

RequestHost::RequestHost(Parts parts, QObject* parent)
    : QObject(parent), parts_(std::move(parts)) {
  loadSettings();
  // Only perMinute and waiting come from the settings; the aggregate leaves walkInsPerAddress,
  // walkInsPerNight and waitingInAll at their defaults (5, 200, 200).
  board_.setLimits({settings_.perMinute, settings_.waiting});
  board_.setWalkInsOpen(settings_.walkIns);
  server_ = std::make_unique<RequestServer>(board_, parts_.catalog, parts_.limits,
                                            QFile::encodeName(parts_.serverModule).toStdString());
  // The tables come from the settings once the saved board is back, so the
  // tokens on printed cards are kept.
  if (!parts_.dataFolder.isEmpty()) {
    file_ = std::make_unique<BoardFile>(board_, parts_.dataFolder, [this] {
      // Queued, so setting the table names and emitting boardLoaded run on this object's thread,
      // whatever thread the file calls back from.
      QMetaObject::invokeMethod(this, [this] {
        board_.setTableNames(tableNamesFromText(settings_.tables));
        Q_EMIT boardLoaded();
      }, Qt::QueuedConnection);
    });
  } else {
    // With no saved board there are no tokens to keep, so the tables are set at once.
    board_.setTableNames(tableNamesFromText(settings_.tables));
  }
  if (parts_.rotation) {
    connect(parts_.rotation, &queue::Rotation::changed, this, &RequestHost::updatePlaces);
    connect(&parts_.songs, &queue::SongQueue::appended, this, &RequestHost::updatePlaces);
    connect(&parts_.songs, &queue::SongQueue::changed, this, &RequestHost::updatePlaces);
    connect(&parts_.songs, &queue::SongQueue::removed, this, &RequestHost::updatePlaces);
    connect(&parts_.songs, &queue::SongQueue::moved, this, &RequestHost::updatePlaces);
    connect(&parts_.songs, &queue::SongQueue::reset, this, &RequestHost::updatePlaces);
    // Sets the first places now, so the board has them before any change signal arrives.
    updatePlaces();
  }
}

// The server's threads use the board, so the server is stopped and destroyed first, then the
// board's file, all before board_ itself goes.
RequestHost::~RequestHost() {
  server_->stop();
  server_.reset();
  file_.reset();
}

void RequestHost::loadSettings() {
  // Without a settings file the defaults in settings_ stay.
  if (parts_.settingsFile.isEmpty()) return;
  QSettings s(parts_.settingsFile, QSettings::IniFormat);
  settings_.address = s.value(QStringLiteral("address")).toString();
  const int port = s.value(QStringLiteral("port"), settings_.port).toInt();
  // A value outside 1–65535 (toInt gives 0 for text that is not a number) keeps the port already
  // set, 8080 by default.
  if (port > 0 && port < 65536) settings_.port = quint16(port);
  settings_.walkIns = s.value(QStringLiteral("walkIns"), false).toBool();
  settings_.tables = s.value(QStringLiteral("tables"), settings_.tables).toString();
  // For example, a stored 0 becomes 1 and 500 becomes 100.
  settings_.perMinute = std::clamp(s.value(QStringLiteral("perMinute"), settings_.perMinute).toInt(), 1, 100);
  settings_.waiting = std::clamp(s.value(QStringLiteral("waiting"), settings_.waiting).toInt(), 1, 20);
}

void RequestHost::saveSettings() const {
  if (parts_.settingsFile.isEmpty()) return;
  QSettings s(parts_.settingsFile, QSettings::IniFormat);
  s.setValue(QStringLiteral("address"), settings_.address);
  s.setValue(QStringLiteral("port"), settings_.port);
  s.setValue(QStringLiteral("walkIns"), settings_.walkIns);
  s.setValue(QStringLiteral("tables"), settings_.tables);
  s.setValue(QStringLiteral("perMinute"), settings_.perMinute);
  s.setValue(QStringLiteral("waiting"), settings_.waiting);
}

void RequestHost::setSettings(const HostSettings& settings) {
  settings_ = settings;
  // Clamped again because a caller may pass any value; these are also the values that get saved.
  settings_.perMinute = std::clamp(settings_.perMinute, 1, 100);
  settings_.waiting = std::clamp(settings_.waiting, 1, 20);
  saveSettings();
  board_.setLimits({settings_.perMinute, settings_.waiting});
  board_.setWalkInsOpen(settings_.walkIns);
  // Tables that stay in the new list keep their tokens, so cards already printed for them still
  // work.
  board_.setTableNames(tableNamesFromText(settings_.tables));
  announceWalkInLine();
}

QString RequestHost::addressProblem(const QString& typed) {
  const QHostAddress address(typed);
  if (address.isNull() || address.isMulticast() || address.isBroadcast())
    return QStringLiteral("\"%1\" is not an address of this machine.").arg(typed);
  const bool everyAddress = address.isEqual(QHostAddress(QHostAddress::AnyIPv4), QHostAddress::ConvertV4MappedToIPv4) ||
                            address.isEqual(QHostAddress(QHostAddress::AnyIPv6));
  if (!everyAddress) return QString();
  // A card or a phone needs the one address it can reach.
  QStringList own;
  // Lists at most six, in machineAddresses() order, so LAN IPv4 addresses come first.
  for (const QHostAddress& ip : machineAddresses())
    if (own.size() < 6) own.push_back(ip.toString());
  if (own.isEmpty())
    return QStringLiteral("\"%1\" stands for every address of this machine, and phones need one they can reach; "
                          "this machine has none: connect it to the venue's network.")
        .arg(typed);
  // Three addresses A, B, C give "A, B or C"; one gives just that address.
  const QString choices = own.size() == 1 ? own.front()
                                          : own.mid(0, own.size() - 1).join(QStringLiteral(", ")) +
                                                QStringLiteral(" or ") + own.back();
  return QStringLiteral("\"%1\" stands for every address of this machine, and phones need one they can reach: "
                        "choose %2.")
      .arg(typed, choices);
}

RequestServer::Started RequestHost::start() {
  // An unusable address returns before the server is touched, so a server that is already running
  // keeps running.
  if (const QString problem = addressProblem(settings_.address); !problem.isEmpty()) return {false, problem};
  const QHostAddress address(settings_.address);
  const RequestServer::Started started = server_->start(address, settings_.port);
  // Reports the real state even after a failed start, which leaves the server stopped because
  // RequestServer::start stops it first.
  Q_EMIT runningChanged(server_->isRunning());
  announceWalkInLine();
  return started;
}

void RequestHost::stop() {
  server_->stop();
  Q_EMIT runningChanged(false);
  announceWalkInLine();
}

bool RequestHost::isRunning() const { return server_->isRunning(); }

QString RequestHost::url() const { return server_->isRunning() ? server_->baseUrl() : QString(); }

QString RequestHost::walkInLine() const { return walkInLine_; }

QString RequestHost::tableLink(const GuestTable& table) const {
  // While stopped, links use the chosen settings, so cards can be printed before the server
  // starts.
  const QHostAddress address = server_->isRunning() ? server_->address() : QHostAddress(settings_.address);
  const quint16 port = server_->isRunning() ? server_->port() : settings_.port;
  return serverUrl(address, port) + QStringLiteral("/t/") + QString::fromLatin1(table.token);
}

void RequestHost::announceWalkInLine() {
  const QString line = server_->isRunning() && settings_.walkIns
                           ? QStringLiteral("Request songs from your phone: %1").arg(server_->baseUrl())
                           : QString();
  // The signal is emitted only when the line actually changes.
  if (line == walkInLine_) return;
  walkInLine_ = line;
  Q_EMIT walkInLineChanged(line);
}

// acceptAll returns exactly one outcome per id, so front() exists.
AcceptOutcome RequestHost::accept(quint64 id) { return acceptAll({id}).front(); }

std::vector<AcceptOutcome> RequestHost::acceptAll(const std::vector<quint64>& ids) {
  // Ids that are unknown or already decided keep NotWaiting.
  std::vector<AcceptOutcome> outcomes(ids.size(), AcceptOutcome::NotWaiting);
  std::vector<queue::SongRequest> songs;
  std::vector<std::size_t> asked;  // the index in `ids` of each song
  // The board as last published: read without waiting for its file's thread.
  const std::shared_ptr<const std::vector<GuestRequest>> board = board_.requestList();
  QHash<quint64, const GuestRequest*> byId;
  // These pointers point into the snapshot, which `board` keeps alive until the function returns.
  for (const GuestRequest& r : *board) byId.insert(r.id, &r);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const GuestRequest* request = byId.value(ids[i]);
    if (!request || request->state != RequestState::Waiting) continue;
    songs.push_back({request->table, request->display, pathToBytes(request->path)});
    asked.push_back(i);
  }
  const std::vector<queue::AddResult> added = parts_.songs.addAll(songs);
  std::vector<quint64> accepted;
  // Results are matched to `asked` by position; any result other than Added or ListFull keeps
  // NotWaiting.
  for (std::size_t k = 0; k < added.size(); ++k) {
    const std::size_t i = asked[k];
    if (added[k] == queue::AddResult::ListFull) {
      // A full list leaves the request waiting on the board, so the host can accept it later.
      outcomes[i] = AcceptOutcome::ListFull;
    } else if (added[k] == queue::AddResult::Added) {
      accepted.push_back(ids[i]);
      outcomes[i] = AcceptOutcome::Added;
    }
  }
  // Only the requests the list took are decided, as a single change: one publish and one save.
  board_.decide(std::span<const quint64>(accepted), RequestState::Accepted);
  return outcomes;
}

bool RequestHost::reject(quint64 id) { return board_.decide(id, RequestState::Rejected); }

int RequestHost::reject(std::span<const quint64> ids) { return board_.decide(ids, RequestState::Rejected); }

void RequestHost::updatePlaces() {
  QHash<QString, int> places;
  int place = 0;
  for (const queue::Turn& turn : parts_.rotation->turns())
    if (!turn.held) places.insert(tableKey(turn.name), ++place);
  board_.setPlaces(std::move(places));
}

QString RequestHost::boardFileError() const { return file_ ? file_->error() : QString(); }

QList<QHostAddress> RequestHost::machineAddresses() {
  QList<QHostAddress> lan;
  QList<QHostAddress> other;
  QList<QHostAddress> loopback;
  for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
    // Interfaces that are down are skipped.
    if (!(interface.flags() & QNetworkInterface::IsUp)) continue;
    for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
      const QHostAddress ip = entry.ip();
      // IPv4 is tested before the link-local check, so link-local IPv4 still counts as LAN; only
      // IPv6 link-local addresses are dropped.
      if (ip.isLoopback())
        loopback.push_back(ip);
      else if (ip.protocol() == QAbstractSocket::IPv4Protocol)
        lan.push_back(ip);
      else if (!ip.isLinkLocal())
        other.push_back(ip);
    }
  }
  return lan + other + loopback;
}

}  // namespace melvora::requests
