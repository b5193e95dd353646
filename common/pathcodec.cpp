#include "common/pathcodec.h"

#include <cstdint>

namespace melvora {
namespace {

constexpr char16_t kKeptFirst = 0xDC80;
constexpr char16_t kKeptLast = 0xDCFF;

// A low surrogate that completes a pair belongs to a real character
// (U+10080 is D800 DC80); only a lone one is a kept byte.
bool isKeptAt(QStringView path, qsizetype i) {
  const char16_t unit = path[i].unicode();
  if (unit < kKeptFirst || unit > kKeptLast) return false;
  return i == 0 || !QChar::isHighSurrogate(path[i - 1].unicode());
}

// Length of the strict UTF-8 sequence at s (1..4), or 0 when the bytes there
// are not one: no overlong forms, no encoded surrogates, nothing past U+10FFFF.
int validSequenceLength(const unsigned char* s, qsizetype left) {
  const unsigned char b0 = s[0];
  if (b0 < 0x80) return 1;
  if (b0 < 0xC2) return 0;
  auto cont = [&](qsizetype i) { return i < left && (s[i] & 0xC0) == 0x80; };
  if (b0 < 0xE0) return cont(1) ? 2 : 0;
  if (b0 < 0xF0) {
    if (!cont(1) || !cont(2)) return 0;
    if (b0 == 0xE0 && s[1] < 0xA0) return 0;   // overlong
    if (b0 == 0xED && s[1] >= 0xA0) return 0;  // surrogate
    return 3;
  }
  if (b0 < 0xF5) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    if (b0 == 0xF0 && s[1] < 0x90) return 0;   // overlong
    if (b0 == 0xF4 && s[1] >= 0x90) return 0;  // past U+10FFFF
    return 4;
  }
  return 0;
}

// Windows-1252's letters for 0x80..0x9F; its five holes show as Latin-1's
// control points would, replaced by U+FFFD.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
    0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

}  // namespace

QString pathFromBytes(QByteArrayView bytes) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const qsizetype n = bytes.size();
  qsizetype i = 0;
  while (i < n) {
    const int len = validSequenceLength(s + i, n - i);
    if (len == 0) break;
    i += len;
  }
  if (i == n) return QString::fromUtf8(bytes);

  QString out;
  out.reserve(n);
  out += QString::fromUtf8(bytes.first(i));
  while (i < n) {
    const qsizetype start = i;
    int len;
    while (i < n && (len = validSequenceLength(s + i, n - i)) > 0) i += len;
    if (i > start) out += QString::fromUtf8(bytes.sliced(start, i - start));
    if (i < n) {
      out += QChar(char16_t(0xDC00 + s[i]));
      ++i;
    }
  }
  return out;
}

QByteArray pathToBytes(QStringView path) {
  if (!hasKeptBytes(path)) return path.toUtf8();
  QByteArray out;
  out.reserve(path.size() * 2);
  qsizetype start = 0;
  for (qsizetype i = 0; i < path.size(); ++i) {
    if (!isKeptAt(path, i)) continue;
    out += path.sliced(start, i - start).toUtf8();
    out += char(path[i].unicode() - 0xDC00);
    start = i + 1;
  }
  out += path.sliced(start).toUtf8();
  return out;
}

bool hasKeptBytes(QStringView path) {
  for (qsizetype i = 0; i < path.size(); ++i)
    if (isKeptAt(path, i)) return true;
  return false;
}

QString displayPath(QStringView path) {
  if (!hasKeptBytes(path)) return path.toString();
  QString out = path.toString();
  for (qsizetype i = 0; i < path.size(); ++i) {
    if (!isKeptAt(path, i)) continue;
    const auto byte = std::uint8_t(path[i].unicode() - 0xDC00);
    out[i] = QChar(byte < 0xA0 ? kCp1252High[byte - 0x80] : char16_t(byte));
  }
  return out;
}

}  // namespace melvora
