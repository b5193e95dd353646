/*
 * Reads a wav file back into two channels of samples scaled to [-1, 1), and measures how strongly
 * one frequency sounds in a stretch of one channel. readWav walks the RIFF chunks, keeping the
 * format chunk's channels, rate and bit depth, and decodes the first data chunk it meets.
 * toneLevel then runs on one channel's vector at a time, with the rate from the same Stereo.
 */
#include "tests/support/wavsound.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <cmath>

namespace melvora::test {

Stereo readWav(const QString& path) {
  Stereo out;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return out;
  const QByteArray bytes = file.readAll();
  if (bytes.size() < 12 || !bytes.startsWith("RIFF")) return out;
  // Little-endian reads; each byte goes through quint8 first so a high byte is not sign-extended.
  auto u16 = [&](qsizetype at) { return static_cast<quint16>(static_cast<quint8>(bytes[at]) | static_cast<quint8>(bytes[at + 1]) << 8); };
  auto u32 = [&](qsizetype at) { return static_cast<quint32>(u16(at)) | static_cast<quint32>(u16(at + 2)) << 16; };
  int channels = 0, bits = 0;
  qsizetype at = 12;
  while (at + 8 <= bytes.size()) {
    const QByteArray id = bytes.mid(at, 4);
    quint32 size = u32(at + 4);
    const qsizetype body = at + 8;
    if (id == "fmt ") {
      channels = u16(body + 2);
      out.rate = static_cast<int>(u32(body + 4));
      bits = u16(body + 14);
    } else if (id == "data") {
      // A size of 0 or all ones, or one running past the end, means the header was never finished,
      // so the data is taken to run to the end of the file.
      if (size == 0 || size == 0xFFFFFFFFu || body + size > bytes.size())
        size = static_cast<quint32>(bytes.size() - body);
      if (channels != 2 || bits != 16) return Stereo{};
      // Each frame is 4 bytes, left then right; a trailing partial frame is dropped.
      for (qsizetype i = body; i + 3 < body + size; i += 4) {
        out.left.push_back(static_cast<qint16>(u16(i)) / 32768.0);
        out.right.push_back(static_cast<qint16>(u16(i + 2)) / 32768.0);
      }
      return out;
    }
    // Chunks are padded to an even length, so a chunk of size 7 puts the next one at body + 8.
    at = body + size + (size & 1);
  }
  return out;
}

double toneLevel(const std::vector<double>& samples, std::size_t from, std::size_t count, int rate, double hz) {
  // Goertzel coefficient; at hz = rate / 4 it is 2·cos(π/2) = 0.
  const double coefficient = 2.0 * std::cos(2.0 * M_PI * hz / rate);
  double s1 = 0, s2 = 0;
  for (std::size_t i = from; i < from + count; ++i) {
    const double s0 = samples[i] + coefficient * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
  // Squared bin magnitude turned into amplitude, so a sine of amplitude A at exactly hz gives
  // about A; count must be above zero and from + count within samples, as indexing is unchecked.
  return 2.0 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(count);
}

}  // namespace melvora::test
