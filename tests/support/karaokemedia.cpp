/*
 * Builds karaoke test media on disk. writeCdg assembles a whole CD+G stream in memory, packet by
 * packet, and writes it in one go. makeTone and makeTwoTrackFile pass lavfi sine sources to
 * runFfmpeg and return the output path, or an empty string on failure. writeZip packs files that
 * already exist into a zip through libarchive. The helpers keep the shared formats in one place:
 * every packet is 24 bytes and every sine source runs at 44.1 kHz.
 */
#include "tests/support/karaokemedia.h"

#include "common/pathcodec.h"
#include "tests/support/testmedia.h"

#include <QDir>
#include <QFile>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace melvora::test {

namespace {

// Playback time is counted in packets, so a packet index n falls at n / 300 seconds.
constexpr int kPacketsPerSecond = 300;
constexpr char kCdgCommand = 0x09;
enum CdgInstruction : char { kMemoryPreset = 1, kTileBlock = 6, kLoadColoursLow = 30 };

// Builds one 24-byte packet: command byte, instruction, two zero bytes, then up to 16 data bytes
// from offset 4; any data beyond 16 bytes is dropped and any unused bytes stay zero.
QByteArray packet(char instruction, const QByteArray& data) {
  QByteArray p(24, '\0');
  p[0] = kCdgCommand;
  p[1] = instruction;
  for (qsizetype i = 0; i < data.size() && i < 16; ++i) p[4 + i] = data[i];
  return p;
}

// A 6x12 tile of colour `colour` at (row, column) of the 18x50 grid.
QByteArray tile(int colour, int row, int column) {
  // Data layout: the two colour indices, then row, then column, then twelve bytes of 0x3F that set
  // all six pixel bits of each of the tile's twelve lines, so the whole tile takes `colour`.
  QByteArray data(16, '\0');
  data[0] = 0;
  data[1] = static_cast<char>(colour);
  data[2] = static_cast<char>(row);
  data[3] = static_cast<char>(column);
  for (int i = 4; i < 16; ++i) data[i] = 0x3F;
  return packet(kTileBlock, data);
}

// The duration is written with three decimals, so 2.5 becomes "2.500".
QString sine(int hz, double seconds) {
  return QStringLiteral("sine=frequency=%1:sample_rate=44100:duration=%2").arg(hz).arg(seconds, 0, 'f', 3);
}

}  // namespace

bool writeCdg(const QString& path, const CdgRecipe& spec) {
  // The fraction is dropped: 6.0 s gives 1800 packets, 43200 bytes.
  const int total = static_cast<int>(spec.seconds * kPacketsPerSecond);
  QByteArray bytes;
  bytes.reserve(total * 24);
  // Colours 0..7: black, red, green, blue, yellow, cyan, magenta, white
  // (4 bits each of red, green, blue in two 6-bit halves).
  const int table[8][3] = {{0, 0, 0},    {15, 0, 0},  {0, 15, 0},  {0, 0, 15},
                           {15, 15, 0}, {0, 15, 15}, {15, 0, 15}, {15, 15, 15}};
  // Each entry packs 12 bits into two bytes of 6 bits each; yellow {15,15,0} gives (15<<2)|(15>>2)
  // = 63 and ((15&3)<<4)|0 = 48.
  QByteArray colours;
  for (const auto& rgb : table) {
    colours.append(static_cast<char>((rgb[0] << 2) | (rgb[1] >> 2)));
    colours.append(static_cast<char>(((rgb[1] & 3) << 4) | rgb[2]));
  }
  bytes += packet(kLoadColoursLow, colours);
  // The preset comes 16 times, as on a disc; its colour is blue (3).
  for (int repeat = 0; repeat < 16; ++repeat) {
    QByteArray preset(2, '\0');
    preset[0] = 3;
    preset[1] = static_cast<char>(repeat);
    bytes += packet(kMemoryPreset, preset);
  }
  // Ten columns by five rows gives 50 yellow tiles, so with the colour packet and the 16 presets
  // the stream opens with 67 packets.
  for (int column = 5; column < 15; ++column)
    for (int row = 3; row < 8; ++row) bytes += tile(4, row, column);
  int drawn = 0;
  // Counting starts after the opening packets, so the total stays seconds * 300 however many setup
  // packets came first.
  for (int n = static_cast<int>(bytes.size() / 24); n < total; ++n) {
    const double at = static_cast<double>(n) / kPacketsPerSecond;
    const bool inGap = at >= spec.gapFrom && at < spec.gapTo;
    // One packet in 75 is a quarter second; the first green tile lands at packet 75 (0.25 s),
    // because packets 0 to 66 are already taken.
    if (n % (kPacketsPerSecond / 4) == 0 && !inGap) {
      // Tiles fill 40 columns along row 12, then move one row down; after 200 tiles the rows wrap
      // back to 12.
      bytes += tile(2, 12 + (drawn / 40) % 5, 5 + drawn % 40);
      ++drawn;
    } else {
      // Filler packets carry no command byte, so they draw nothing but keep the timing at 300
      // packets a second.
      bytes += QByteArray(24, '\0');
    }
  }
  QFile file(path);
  // A short write counts as failure, as does a file that cannot be opened.
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QString makeTone(const QString& dir, const QString& baseName, int hz, double seconds, const QString& extension) {
  const QString path = QDir(dir).filePath(baseName + u'.' + extension);
  QStringList args{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), sine(hz, seconds),
                   QStringLiteral("-ac"), QStringLiteral("2")};
  // Only mp3 gets an explicit encoder and bitrate; other extensions leave ffmpeg to choose the
  // encoder from the container.
  if (extension.compare(u"mp3", Qt::CaseInsensitive) == 0)
    args << QStringLiteral("-c:a") << QStringLiteral("libmp3lame") << QStringLiteral("-b:a") << QStringLiteral("128k");
  return runFfmpeg(args, path) ? path : QString();
}

QString makeTwoTrackFile(const QString& dir, const QString& baseName, int firstHz, int secondHz, double seconds) {
  const QString path = QDir(dir).filePath(baseName + QStringLiteral(".mkv"));
  // Each -map takes one input's sound as its own stream, so the file has two separate tracks
  // rather than one mix; the s:a:0 and s:a:1 metadata label them in that order.
  const QStringList args{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), sine(firstHz, seconds),
                         QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), sine(secondHz, seconds),
                         QStringLiteral("-map"), QStringLiteral("0:a"), QStringLiteral("-map"), QStringLiteral("1:a"),
                         QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"),
                         QStringLiteral("-metadata:s:a:0"), QStringLiteral("title=Guide vocal"),
                         QStringLiteral("-metadata:s:a:0"), QStringLiteral("language=eng"),
                         QStringLiteral("-metadata:s:a:1"), QStringLiteral("title=Instrumental"),
                         QStringLiteral("-metadata:s:a:1"), QStringLiteral("language=eng")};
  return runFfmpeg(args, path) ? path : QString();
}

bool writeZip(const QString& zipPath, const QList<QPair<QByteArray, QString>>& members, bool deflate) {
  // The unique_ptr frees the writer on every early return below.
  const std::unique_ptr<archive, int (*)(archive*)> zip(archive_write_new(), archive_write_free);
  if (!zip || archive_write_set_format_zip(zip.get()) != ARCHIVE_OK) return false;
  archive_write_set_options(zip.get(), deflate ? "zip:compression=deflate" : "zip:compression=store");
  if (archive_write_open_filename(zip.get(), pathToBytes(zipPath).constData()) != ARCHIVE_OK) return false;
  for (const auto& [name, source] : members) {
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray data = file.readAll();
    const std::unique_ptr<archive_entry, void (*)(archive_entry*)> entry(archive_entry_new(), archive_entry_free);
    // The name is used as raw bytes, so names that are not UTF-8 are kept byte for byte.
    archive_entry_set_pathname(entry.get(), name.constData());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0644);
    // The size goes in before the header is written, since the header records it.
    archive_entry_set_size(entry.get(), data.size());
    if (archive_write_header(zip.get(), entry.get()) != ARCHIVE_OK) return false;
    // Any short write of a member ends the whole zip as a failure.
    if (archive_write_data(zip.get(), data.constData(), static_cast<size_t>(data.size())) != data.size()) return false;
  }
  // The zip's central directory is written at close, so a close failure leaves an unusable file.
  return archive_write_close(zip.get()) == ARCHIVE_OK;
}

}  // namespace melvora::test
