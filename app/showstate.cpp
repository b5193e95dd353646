/*
 * Turns a ShowState into a compact JSON object and back. decodeShow accepts only an object
 * carrying the format number that encodeShow writes. The song's path goes through pathToBytes and
 * base64, so its exact bytes come back. The place, pause, key and history record are written, and
 * read back, only while a song is loaded. Decoding clamps keys into kMinKey..kMaxKey and drops
 * positions or start times it cannot use, so a partly valid file still gives a usable state.
 */
#include "app/showstate.h"

#include "common/pathcodec.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace melvora::app {

namespace {

// Written into every file and demanded on read: any other value, including a missing one (toInt
// gives 0), makes decodeShow return nothing.
constexpr int kFormat = 1;

}  // namespace

// Covers exactly the six player fields encodeShow writes, plus the rename number and the record,
// whose defaulted == compares all four of its fields.
bool ShowState::operator==(const ShowState& other) const {
  const NowPlaying& a = player;
  const NowPlaying& b = other.player;
  return renameNumber == other.renameNumber && record == other.record && a.url == b.url && a.position == b.position && a.paused == b.paused &&
         a.key == b.key && a.shown == b.shown && a.fullScreen == b.fullScreen;
}

QByteArray encodeShow(const ShowState& show) {
  QJsonObject object;
  object.insert(QStringLiteral("format"), kFormat);
  object.insert(QStringLiteral("shown"), show.player.shown);
  object.insert(QStringLiteral("fullScreen"), show.player.fullScreen);
  // With no song, the place, pause, key and record are left out entirely, and decodeShow then
  // leaves them at their defaults.
  if (!show.player.url.isEmpty()) {
    object.insert(QStringLiteral("song"), QString::fromLatin1(pathToBytes(show.player.url).toBase64()));
    // Whole tenths: the place is written at most every second anyway.
    object.insert(QStringLiteral("position"), std::round(show.player.position * 10.0) / 10.0);
    object.insert(QStringLiteral("paused"), show.player.paused);
    object.insert(QStringLiteral("key"), show.player.key);
    if (show.record) {
      QJsonObject record;
      record.insert(QStringLiteral("table"), show.record->table);
      record.insert(QStringLiteral("title"), show.record->title);
      // A double holds every millisecond of the next few thousand years.
      record.insert(QStringLiteral("startedMs"), double(show.record->startedMs));
      record.insert(QStringLiteral("key"), show.record->key);
      object.insert(QStringLiteral("record"), record);
    }
  }
  object.insert(QStringLiteral("renameNumber"), show.renameNumber);
  return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<ShowState> decodeShow(QByteArrayView bytes) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(bytes.toByteArray(), &error);
  // Malformed JSON and a top level that is not an object both count as not a show.
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  const QJsonObject object = document.object();
  if (object.value(QStringLiteral("format")).toInt() != kFormat) return std::nullopt;
  ShowState show;
  show.player.shown = object.value(QStringLiteral("shown")).toBool();
  show.player.fullScreen = object.value(QStringLiteral("fullScreen")).toBool();
  // A missing or non-string "song" decodes to empty bytes, which means no song was loaded, so the
  // song fields below stay at their defaults.
  const QByteArray song = QByteArray::fromBase64(object.value(QStringLiteral("song")).toString().toLatin1());
  if (!song.isEmpty()) {
    show.player.url = pathFromBytes(song);
    const double position = object.value(QStringLiteral("position")).toDouble();
    // A negative, NaN or infinite place starts the song from 0.
    show.player.position = std::isfinite(position) && position > 0 ? position : 0.0;
    show.player.paused = object.value(QStringLiteral("paused")).toBool();
    show.player.key = std::clamp(object.value(QStringLiteral("key")).toInt(), kMinKey, kMaxKey);
    const QJsonObject record = object.value(QStringLiteral("record")).toObject();
    const double startedMs = record.value(QStringLiteral("startedMs")).toDouble();
    // A missing record or startedMs reads as 0 and so gives no record; the 1e15 bound keeps the
    // qint64 cast well inside its range.
    if (std::isfinite(startedMs) && startedMs > 0 && startedMs < 1e15) {
      show.record = ShowRecord{record.value(QStringLiteral("table")).toString(),
                               record.value(QStringLiteral("title")).toString(), qint64(startedMs),
                               std::clamp(record.value(QStringLiteral("key")).toInt(), kMinKey, kMaxKey)};
    }
  }
  // Read even without a song, matching encodeShow, which writes it in every case.
  show.renameNumber = object.value(QStringLiteral("renameNumber")).toString();
  return show;
}

}  // namespace melvora::app
