/*
 * Keeps the night's guest tables, walk-in tables and song requests under one mutex, which the
 * transport's threads (submit, status, table, joinWalkIn) and the window (decide, setTableNames,
 * newNight) share. Every change ends in changedLocked, which publishes a copy of the requests as a
 * shared pointer and bumps a revision, so requestList, requests, request and waitingCount read
 * that copy without the lock. Changes meant to last call the saver after the lock is released.
 * saved() turns a copy of the state into compact JSON, and restore() replaces the state from such
 * JSON, numbering the requests again from 1.
 */
#include "requests/requestboard.h"

#include "common/pathcodec.h"
#include "common/textrules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <array>
#include <iterator>

namespace melvora::requests {

namespace {

// restore refuses any document whose version differs from this, so a change to the saved fields
// needs it raised.
constexpr int kSavedVersion = 1;
// The window over which submit counts one token's recent submissions against limits_.perMinute.
constexpr auto kMinute = std::chrono::minutes(1);

// Added to a walk-in's name to make its table name, e.g. "Ana" becomes "Ana (walk-in)"; the
// table's guest field keeps the bare "Ana".
const QString kWalkInMark = QStringLiteral(" (walk-in)");


// The inverse of requestStateText; unknown text gives nullopt, and restore then drops the request.
std::optional<RequestState> stateFromText(const QString& text) {
  for (const RequestState state : {RequestState::Waiting, RequestState::Accepted, RequestState::Rejected})
    if (requestStateText(state) == text) return state;
  return std::nullopt;
}

// walkIn and guest are written only for walk-in tables; when walkIn is missing, tableFromJson
// reads it back as false.
QJsonObject tableJson(const GuestTable& table) {
  QJsonObject object{{QStringLiteral("name"), table.name},
                     {QStringLiteral("token"), QString::fromLatin1(table.token)}};
  if (table.walkIn) {
    object.insert(QStringLiteral("walkIn"), true);
    object.insert(QStringLiteral("guest"), table.guest);
  }
  return object;
}

// A table with no name, or with a token that is not 32 characters long, is dropped; newToken
// always makes 32.
std::optional<GuestTable> tableFromJson(const QJsonValue& value) {
  const QJsonObject object = value.toObject();
  GuestTable table;
  table.name = object.value(QStringLiteral("name")).toString();
  const auto token = object.value(QStringLiteral("token")).toString().toLatin1();
  if (table.name.isEmpty() || token.size() != 32) return std::nullopt;
  table.token = token;
  table.walkIn = object.value(QStringLiteral("walkIn")).toBool();
  table.guest = object.value(QStringLiteral("guest")).toString();
  return table;
}

// Whose walk-ins an address counts for: an IPv6 phone picks new addresses
// freely within its network's /64, so the /64 is the phone.
QString walkInSource(const QHostAddress& from) {
  bool isV4 = false;
  // Qt also converts IPv4-mapped IPv6 addresses here, so such an address counts under its IPv4
  // text.
  const quint32 v4 = from.toIPv4Address(&isV4);
  if (isV4) return QHostAddress(v4).toString();
  // Any other protocol counts under the address's own text.
  if (from.protocol() != QAbstractSocket::IPv6Protocol) return from.toString();
  Q_IPV6ADDR v6 = from.toIPv6Address();
  // Zeroes bytes 8 to 15 and keeps the first 64 bits: 2001:db8:1:2:a:b:c:d counts as
  // "2001:db8:1:2::/64".
  std::fill(std::begin(v6.c) + 8, std::end(v6.c), quint8(0));
  return QHostAddress(v6).toString() + QStringLiteral("/64");
}

}  // namespace

QString requestStateText(RequestState state) {
  switch (state) {
    case RequestState::Waiting: return QStringLiteral("waiting");
    case RequestState::Accepted: return QStringLiteral("accepted");
    case RequestState::Rejected: return QStringLiteral("rejected");
  }
  // Reached only for a value outside the enum.
  return QString();
}

// Splits on commas. An item "a-b" with integers a <= b expands to each number, so "1-3, Bar" gives
// 1, 2, 3 and Bar. A name whose tableKey was already seen is dropped, keeping the first. At most
// kMaxTables names are returned.
QStringList tableNamesFromText(QStringView text) {
  QStringList names;
  QSet<QString> seen;
  const auto addName = [&](const QString& name) {
    if (name.isEmpty() || names.size() >= kMaxTables) return;
    const QString key = tableKey(name);
    if (seen.contains(key)) return;
    seen.insert(key);
    names.push_back(name);
  };
  for (const QStringView part : text.split(u',')) {
    const QString item = trimSpaces(part);
    const qsizetype dash = item.indexOf(u'-');
    bool firstOk = false;
    bool lastOk = false;
    // dash > 0, so an item starting with a dash, like "-5", is taken as a plain name.
    if (dash > 0) {
      const int first = item.first(dash).trimmed().toInt(&firstOk);
      const int last = item.sliced(dash + 1).trimmed().toInt(&lastOk);
      // A reversed or malformed range such as "5-2" falls through and is kept as a name.
      if (firstOk && lastOk && first >= 0 && last >= first) {
        for (int n = first; n <= last && names.size() < kMaxTables; ++n) addName(QString::number(n));
        continue;
      }
    }
    // A plain name is cut to its first 40 characters.
    addName(item.left(40));
  }
  return names;
}

RequestBoard::RequestBoard() : nightStarted_(QDateTime::currentDateTimeUtc()) {}

RequestBoard::~RequestBoard() = default;

// 16 bytes from the system's random generator, in hex: 32 characters, the length tableFromJson
// requires.
QByteArray RequestBoard::newToken() const {
  std::array<quint32, 4> bits{};
  QRandomGenerator::system()->fillRange(bits.data(), bits.size());
  return QByteArray(reinterpret_cast<const char*>(bits.data()), sizeof bits).toHex();
}

// Must be called with the lock held. It replaces the snapshot with a copy of requests_ and then
// bumps the revision with release order. It unlocks before running the saver, so a saver that
// takes the lock again, as saved() does, does not deadlock. The saver is copied while the lock is
// still held.
void RequestBoard::changedLocked(std::unique_lock<std::mutex>& lock, bool save) {
  published_.store(std::make_shared<const std::vector<GuestRequest>>(requests_));
  revision_.fetch_add(1, std::memory_order_release);
  const std::function<void()> saver = save ? saver_ : nullptr;
  lock.unlock();
  if (saver) saver();
}

void RequestBoard::setLimits(const BoardLimits& limits) {
  std::lock_guard lock(mutex_);
  limits_ = limits;
}

BoardLimits RequestBoard::limits() const {
  std::lock_guard lock(mutex_);
  return limits_;
}

// A name whose tableKey matches an existing table keeps that table's token, so a token already
// handed out stays valid. Other names get new tokens. Walk-in tables are left as they are.
void RequestBoard::setTableNames(const QStringList& names) {
  std::unique_lock lock(mutex_);
  std::vector<GuestTable> tables;
  tables.reserve(std::size_t(names.size()));
  for (const QString& name : names) {
    const QString key = tableKey(name);
    const auto kept = std::find_if(tables_.begin(), tables_.end(), [&](const GuestTable& t) { return tableKey(t.name) == key; });
    tables.push_back(kept != tables_.end() ? GuestTable{name, kept->token, false, QString()}
                                           : GuestTable{name, newToken(), false, QString()});
  }
  // The same names and tokens in the same order: nothing is published or saved.
  if (tables.size() == tables_.size() &&
      std::equal(tables.begin(), tables.end(), tables_.begin(),
                 [](const GuestTable& a, const GuestTable& b) { return a.name == b.name && a.token == b.token; })) {
    return;
  }
  tables_ = std::move(tables);
  changedLocked(lock, true);
}

std::vector<GuestTable> RequestBoard::tables() const {
  std::lock_guard lock(mutex_);
  return tables_;
}

// New tokens end every earlier table token. Walk-ins, the rate logs and the per-address walk-in
// counts are cleared. Decided requests are dropped, while waiting ones stay.
void RequestBoard::newNight() {
  std::unique_lock lock(mutex_);
  for (GuestTable& table : tables_) table.token = newToken();
  walkIns_.clear();
  walkInsFrom_.clear();
  logs_.clear();
  std::erase_if(requests_, [](const GuestRequest& r) { return r.state != RequestState::Waiting; });
  nightStarted_ = QDateTime::currentDateTimeUtc();
  changedLocked(lock, true);
}

QDateTime RequestBoard::nightStarted() const {
  std::lock_guard lock(mutex_);
  return nightStarted_;
}

void RequestBoard::setWalkInsOpen(bool open) {
  std::unique_lock lock(mutex_);
  // Walk-ins being open is not part of saved(), so the change is published but not saved.
  if (walkInsOpen_ == open) return;
  walkInsOpen_ = open;
  changedLocked(lock, false);
}

bool RequestBoard::walkInsOpen() const {
  std::lock_guard lock(mutex_);
  return walkInsOpen_;
}

// Keyed by tableKey; status() looks the table's place up here.
void RequestBoard::setPlaces(QHash<QString, int> places) {
  std::lock_guard lock(mutex_);
  places_ = std::move(places);
}

// Reads the published copy without the lock, so it shows the state as of the last changedLocked.
std::shared_ptr<const std::vector<GuestRequest>> RequestBoard::requestList() const { return published_.load(); }

std::vector<GuestRequest> RequestBoard::requests() const { return *published_.load(); }

std::optional<GuestRequest> RequestBoard::request(quint64 id) const {
  for (const GuestRequest& r : *published_.load())
    if (r.id == id) return r;
  return std::nullopt;
}

int RequestBoard::waitingCount() const {
  const auto list = published_.load();
  return int(std::count_if(list->begin(), list->end(),
                           [](const GuestRequest& r) { return r.state == RequestState::Waiting; }));
}

// True only when that id was found and still waiting.
bool RequestBoard::decide(quint64 id, RequestState state) { return decide(std::span(&id, 1), state) == 1; }

int RequestBoard::decide(std::span<const quint64> ids, RequestState state) {
  // Waiting cannot be set again. Only waiting requests change, so deciding one twice counts it
  // once, and unknown ids are ignored.
  if (state == RequestState::Waiting || ids.empty()) return 0;
  const QSet<quint64> wanted(ids.begin(), ids.end());
  std::unique_lock lock(mutex_);
  int decided = 0;
  for (GuestRequest& r : requests_) {
    if (r.state != RequestState::Waiting || !wanted.contains(r.id)) continue;
    r.state = state;
    ++decided;
  }
  if (decided > 0) changedLocked(lock, true);
  return decided;
}

int RequestBoard::rejectWaitingWalkIns() {
  std::unique_lock lock(mutex_);
  int rejected = 0;
  for (GuestRequest& r : requests_) {
    if (!r.walkIn || r.state != RequestState::Waiting) continue;
    r.state = RequestState::Rejected;
    ++rejected;
  }
  if (rejected > 0) changedLocked(lock, true);
  return rejected;
}

// Looks in tables_ first and then in walkIns_, returning the first match.
std::optional<GuestTable> RequestBoard::table(const QByteArray& token) const {
  std::lock_guard lock(mutex_);
  for (const auto* list : {&tables_, &walkIns_})
    for (const GuestTable& t : *list)
      if (t.token == token) return t;
  return std::nullopt;
}

RequestBoard::Submission RequestBoard::submit(const QByteArray& token, SongId song, const QString& guest,
                                              const SongCatalog& catalog, Clock::time_point now) {
  std::unique_lock lock(mutex_);
  const GuestTable* table = nullptr;
  for (const auto* list : {&tables_, &walkIns_})
    for (const GuestTable& t : *list)
      if (t.token == token) table = &t;
  // The checks run in order: table, song, rate, this token's waiting requests, then all waiting
  // requests. The time goes into the log only after every check passes, so a refused submission
  // uses up none of the rate.
  if (!table) return {Submitted::UnknownTable, 0};
  const std::optional<std::size_t> index = catalog.find(song);
  if (!index) return {Submitted::UnknownSong, 0};

  // The log is created on a token's first submission; newNight and restore clear the logs.
  TableLog& log = logs_[token];
  while (!log.recent.empty() && now - log.recent.front() >= kMinute) log.recent.pop_front();
  if (int(log.recent.size()) >= limits_.perMinute) return {Submitted::TooFast, 0};
  int waitingHere = 0;
  int waitingInAll = 0;
  for (const GuestRequest& r : requests_) {
    if (r.state != RequestState::Waiting) continue;
    ++waitingInAll;
    // The bool adds 1 when the request is this token's.
    waitingHere += r.token == token;
  }
  if (waitingHere >= limits_.waiting) return {Submitted::TooManyWaiting, 0};
  if (waitingInAll >= limits_.waitingInAll) return {Submitted::HostListFull, 0};
  log.recent.push_back(now);

  const Song found = catalog.song(*index);
  GuestRequest request;
  request.id = nextId_++;
  request.at = QDateTime::currentDateTimeUtc();
  request.token = token;
  request.table = table->name;
  request.walkIn = table->walkIn;
  // A walk-in's request takes the name given on joining, unless the guest typed one.
  request.guest = table->walkIn && guest.isEmpty() ? table->guest : guest;
  request.song = found.id;
  request.artist = found.artist;
  request.title = found.title;
  request.display = found.display;
  request.path = found.path;
  const quint64 id = request.id;
  requests_.push_back(std::move(request));
  changedLocked(lock, true);
  return {Submitted::Added, id};
}

// The table's requests come newest first. The place is set only when places_ holds the table's
// key.
std::optional<TableStatus> RequestBoard::status(const QByteArray& token) const {
  std::lock_guard lock(mutex_);
  std::optional<TableStatus> status;
  for (const auto* list : {&tables_, &walkIns_})
    for (const GuestTable& t : *list)
      if (t.token == token) status = TableStatus{t, std::nullopt, {}};
  if (!status) return std::nullopt;
  if (const auto place = places_.constFind(tableKey(status->table.name)); place != places_.constEnd())
    status->place = *place;
  for (auto r = requests_.rbegin(); r != requests_.rend(); ++r)
    if (r->token == token) status->requests.push_back(*r);
  return status;
}

// Refuses when walk-ins are closed, when the night's total is reached, or when the limit for the
// source from walkInSource is reached. The source's count rises before the table is added; only
// newNight clears it, and restore replaces it.
RequestBoard::Joined RequestBoard::joinWalkIn(const QString& name, const QHostAddress& from) {
  std::unique_lock lock(mutex_);
  if (!walkInsOpen_) return {std::nullopt, WalkInRefused::Closed};
  if (int(walkIns_.size()) >= limits_.walkInsPerNight) return {std::nullopt, WalkInRefused::NightLimit};
  int& fromThere = walkInsFrom_[walkInSource(from)];
  if (fromThere >= limits_.walkInsPerAddress) return {std::nullopt, WalkInRefused::AddressLimit};
  ++fromThere;
  GuestTable table{name + kWalkInMark, newToken(), true, name};
  const QByteArray token = table.token;
  walkIns_.push_back(std::move(table));
  changedLocked(lock, true);
  return {token, WalkInRefused::None};
}

QByteArray RequestBoard::saved() const {
  // A copy under the lock (the texts are shared, not copied); the JSON is
  // made outside it, so the server's threads and the window never wait for it.
  std::unique_lock lock(mutex_);
  // These locals hide the members, so everything below reads only the copies taken under the lock.
  const std::vector<GuestTable> tables_ = this->tables_;
  const std::vector<GuestTable> walkIns_ = this->walkIns_;
  const std::vector<GuestRequest> requests_ = this->requests_;
  const QHash<QString, int> walkInsFrom_ = this->walkInsFrom_;
  const QDateTime nightStarted_ = this->nightStarted_;
  lock.unlock();
  QJsonArray tables;
  for (const GuestTable& t : tables_) tables.push_back(tableJson(t));
  QJsonArray walkIns;
  for (const GuestTable& t : walkIns_) walkIns.push_back(tableJson(t));
  QJsonObject walkInsFrom;
  for (auto from = walkInsFrom_.constBegin(); from != walkInsFrom_.constEnd(); ++from)
    walkInsFrom.insert(from.key(), from.value());
  QJsonArray requests;
  for (const GuestRequest& r : requests_) {
    // The path is saved as base64 of pathToBytes so any bytes survive JSON. The id and song are
    // not saved: restore numbers requests afresh and derives the song from the path.
    requests.push_back(QJsonObject{
        {QStringLiteral("at"), r.at.toString(Qt::ISODateWithMs)},
        {QStringLiteral("token"), QString::fromLatin1(r.token)},
        {QStringLiteral("table"), r.table},
        {QStringLiteral("walkIn"), r.walkIn},
        {QStringLiteral("guest"), r.guest},
        {QStringLiteral("artist"), r.artist},
        {QStringLiteral("title"), r.title},
        {QStringLiteral("display"), r.display},
        {QStringLiteral("path"), QString::fromLatin1(pathToBytes(r.path).toBase64())},
        {QStringLiteral("state"), requestStateText(r.state)},
    });
  }
  const QJsonObject root{{QStringLiteral("version"), kSavedVersion},
                         {QStringLiteral("night"), nightStarted_.toString(Qt::ISODateWithMs)},
                         {QStringLiteral("tables"), tables},
                         {QStringLiteral("walkIns"), walkIns},
                         {QStringLiteral("walkInsFrom"), walkInsFrom},
                         {QStringLiteral("requests"), requests}};
  return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// Nothing changes until parsing and the version check pass. After that, bad entries are skipped
// one by one. Places, limits, walkInsOpen and the saver stay as they are. It publishes without
// saving, so a restore does not write back what it just read.
bool RequestBoard::restore(const QByteArray& bytes) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return false;
  const QJsonObject root = document.object();
  if (root.value(QStringLiteral("version")).toInt() != kSavedVersion) return false;
  std::vector<GuestTable> tables;
  std::vector<GuestTable> walkIns;
  for (const QJsonValue& value : root.value(QStringLiteral("tables")).toArray())
    if (auto table = tableFromJson(value)) tables.push_back(std::move(*table));
  for (const QJsonValue& value : root.value(QStringLiteral("walkIns")).toArray())
    if (auto table = tableFromJson(value); table && table->walkIn) walkIns.push_back(std::move(*table));
  QHash<QString, int> walkInsFrom;
  const QJsonObject from = root.value(QStringLiteral("walkInsFrom")).toObject();
  for (auto address = from.constBegin(); address != from.constEnd(); ++address)
    if (const int count = address.value().toInt(); count > 0) walkInsFrom.insert(address.key(), count);
  std::vector<GuestRequest> requests;
  quint64 id = 1;
  for (const QJsonValue& value : root.value(QStringLiteral("requests")).toArray()) {
    const QJsonObject o = value.toObject();
    GuestRequest r;
    r.id = id;
    r.at = QDateTime::fromString(o.value(QStringLiteral("at")).toString(), Qt::ISODateWithMs);
    r.token = o.value(QStringLiteral("token")).toString().toLatin1();
    r.table = o.value(QStringLiteral("table")).toString();
    r.walkIn = o.value(QStringLiteral("walkIn")).toBool();
    r.guest = o.value(QStringLiteral("guest")).toString();
    r.artist = o.value(QStringLiteral("artist")).toString();
    r.title = o.value(QStringLiteral("title")).toString();
    r.display = o.value(QStringLiteral("display")).toString();
    const QByteArray path = QByteArray::fromBase64(o.value(QStringLiteral("path")).toString().toLatin1());
    r.path = pathFromBytes(path);
    r.song = songIdForPath(path);
    const auto state = stateFromText(o.value(QStringLiteral("state")).toString());
    // A request with no table, no path or an unknown state is skipped, and id does not advance, so
    // restored ids stay consecutive.
    if (r.table.isEmpty() || path.isEmpty() || !state) continue;
    r.state = *state;
    requests.push_back(std::move(r));
    ++id;
  }
  std::unique_lock lock(mutex_);
  tables_ = std::move(tables);
  walkIns_ = std::move(walkIns);
  requests_ = std::move(requests);
  // New requests are numbered after the last restored id.
  nextId_ = id;
  const QDateTime night = QDateTime::fromString(root.value(QStringLiteral("night")).toString(), Qt::ISODateWithMs);
  // An unreadable night keeps the current start.
  if (night.isValid()) nightStarted_ = night;
  walkInsFrom_ = std::move(walkInsFrom);
  logs_.clear();
  changedLocked(lock, false);
  return true;
}

void RequestBoard::setSaver(std::function<void()> saver) {
  std::lock_guard lock(mutex_);
  saver_ = std::move(saver);
}

}  // namespace melvora::requests
