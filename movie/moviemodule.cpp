/*
 * MovieModule drives an IMciService with fixed command texts, almost all addressed to the alias
 * "movie". Each operation builds a text and sends it through sendCommand (no reply) or sendQuery
 * (reply into ReplyBuffer), and the result code of the last send goes into Error. Queries then
 * read ReplyBuffer as text or as a number, and the number readers throw MovieError on overflow or
 * on a reply that is not a number. Several getters send "set movie time format" first, which
 * changes the device's time format as a side effect. formatTime reports failures through this
 * instance's reporter or, when it has none, through a process-wide default guarded by a mutex.
 * timeOut waits by polling a seconds-since-midnight clock that can be replaced.
 */
#include "movie/moviemodule.h"

#include "common/textrules.h"

#include <QCoreApplication>
#include <QTime>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>

namespace melvora {

namespace {

// Function-local statics are created on first use, so the mutex and the reporter slot exist before
// any caller reaches them.
std::mutex& reporterMutex() {
  static std::mutex mutex;
  return mutex;
}

// Starts out writing each description to stderr until setDefaultFailureReporter replaces it.
MovieModule::FailureReporter& defaultReporterSlot() {
  static MovieModule::FailureReporter reporter = [](const QString& description) {
    std::fprintf(stderr, " Error: %s\n", qUtf8Printable(description));
  };
  return reporter;
}

double localSecondsSinceMidnight() { return QTime::currentTime().msecsSinceStartOfDay() / 1000.0; }

// Throws Overflow outside the 32-bit range; for example, 2147483647 + 1 throws.
std::int32_t checked(std::int64_t value) {
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
    throw MovieError(MovieError::Kind::Overflow);
  return static_cast<std::int32_t>(value);
}

// Throws Overflow whenever toInt32 gives no value for the double.
std::int32_t numberOf(double value) {
  const auto rounded = toInt32(value);
  if (!rounded) throw MovieError(MovieError::Kind::Overflow);
  return *rounded;
}

QString num(std::int32_t value) { return QString::number(value); }

// NUL counts as a separator, so the NUL padding of a reply ends a word the same way a blank does.
bool isWordSeparator(QChar c) {
  const char16_t u = c.unicode();
  return u == 0 || u == u'\t' || u == u'\n' || u == u'\v' || u == u'\f' || u == u'\r' || u == u' ';
}

}  // namespace

// An empty clock is replaced by the local wall clock. An empty reporter is kept; formatTime then
// falls back to the process default.
MovieModule::MovieModule(IMciService& mci, FailureReporter reporter, Clock clock)
    : mci_(mci), reporter_(std::move(reporter)), clock_(std::move(clock)) {
  if (!clock_) clock_ = localSecondsSinceMidnight;
}

void MovieModule::setDefaultFailureReporter(FailureReporter reporter) {
  std::lock_guard lock(reporterMutex());
  defaultReporterSlot() = std::move(reporter);
}

// Returns a copy made under the lock, so the caller runs the reporter without holding the mutex.
MovieModule::FailureReporter MovieModule::defaultFailureReporter() {
  std::lock_guard lock(reporterMutex());
  return defaultReporterSlot();
}

// ---- sending -------------------------------------------------------------

void MovieModule::sendCommand(const QString& command) {
  const QByteArray text = command.toUtf8();
  // The device is told there is no room for a reply; the "0" only stands
  // in for a buffer.
  char noReply[2] = {'0', '\0'};
  // Every send overwrites Error, so after a set-then-query sequence Error holds only the query's
  // code.
  Error = static_cast<std::int32_t>(mci_.mciSendStringA(text.constData(), noReply, 0, 0));
}

void MovieModule::sendQuery(const QString& command) {
  const QByteArray text = command.toUtf8();
  // Under the service's buffer rules, a reply of kReplyLength bytes or more gives ReplyTooLong and
  // leaves ReplyBuffer as it was before.
  Error = static_cast<std::int32_t>(mci_.mciSendStringA(text.constData(), ReplyBuffer.data(), kReplyLength, 0));
}

QString MovieModule::replyText() const {
  // The whole buffer is decoded, not only up to the first NUL. NULs, and any older bytes left
  // after the new reply's NUL, become part of the text.
  QString text = QString::fromUtf8(ReplyBuffer.data(), kReplyLength);
  // Multi-byte characters shorten the text; the result keeps its length.
  if (text.size() < kReplyLength) text.resize(kReplyLength, QChar(u'\0'));
  return text;
}

double MovieModule::replyReal() const {
  return readLeadingNumber(std::string_view(ReplyBuffer.data(), ReplyBuffer.size()));
}

std::int32_t MovieModule::replyNumber() const { return numberOf(replyReal()); }

// Only the bytes before the first NUL are read. A reply that parseStrictNumber rejects raises
// TypeMismatch, and a number outside 32 bits raises Overflow.
std::int32_t MovieModule::strictReplyNumber() const {
  const auto length = static_cast<std::size_t>(
      std::find(ReplyBuffer.begin(), ReplyBuffer.end(), '\0') - ReplyBuffer.begin());
  const auto value = parseStrictNumber(std::string_view(ReplyBuffer.data(), length));
  if (!value) throw MovieError(MovieError::Kind::TypeMismatch);
  return numberOf(*value);
}

// ---- open, close, play ---------------------------------------------------

void MovieModule::openMovie() {
  // FileName is changed in place to its quoted form so that names with blanks stay one token. The
  // result code of the close command is overwritten by that of the open command.
  FileName = u'"' + FileName + u'"';
  sendCommand(QStringLiteral("close movie"));
  sendCommand(QStringLiteral("open ") + FileName + QStringLiteral(" type mpegvideo alias movie"));
}

void MovieModule::openMovieWindow(std::int32_t hWnd, const QString& WindowStyle) {
  FileName = u'"' + FileName + u'"';
  sendCommand(QStringLiteral("close movie"));
  // WindowStyle is inserted as written, so it must be a style word the open command accepts or an
  // integer. The trailing blank is skipped by the tokenizer.
  sendCommand(QStringLiteral("open ") + FileName + QStringLiteral(" type mpegvideo alias movie parent ") + num(hWnd) +
              QStringLiteral(" style ") + WindowStyle + u' ');
}

// This closes every open device, not only the movie alias.
void MovieModule::closeMovie() { sendCommand(QStringLiteral("close all")); }
void MovieModule::playMovie() { sendCommand(QStringLiteral("play movie")); }
void MovieModule::stopMovie() { sendCommand(QStringLiteral("stop movie")); }
void MovieModule::pauseMovie() { sendCommand(QStringLiteral("pause movie")); }
void MovieModule::resumeMovie() { sendCommand(QStringLiteral("resume movie")); }
void MovieModule::playFullScreen() { sendCommand(QStringLiteral("play movie fullscreen")); }
void MovieModule::minimizeMovie() { sendCommand(QStringLiteral("window movie state minimized")); }
void MovieModule::hideMovie() { sendCommand(QStringLiteral("window movie state hide")); }
void MovieModule::showMovie() { sendCommand(QStringLiteral("window movie state show")); }
void MovieModule::restoreMovie() { sendCommand(QStringLiteral("window movie state restore")); }
// These address the device "all", which set accepts; the door commands address the cdaudio device.
void MovieModule::setVideoOff() { sendCommand(QStringLiteral("set all video off")); }
void MovieModule::setVideoOn() { sendCommand(QStringLiteral("set all video on")); }
void MovieModule::setDoorOpen() { sendCommand(QStringLiteral("set cdaudio door open")); }
void MovieModule::setDoorClosed() { sendCommand(QStringLiteral("set cdaudio door closed")); }

QString MovieModule::checkError() {
  // The whole work text comes back, message, NUL and trailing blanks.
  std::array<char, kErrorTextLength> text;
  text.fill(' ');
  // The result of mciGetErrorStringA is ignored; the message is read from the blank-filled buffer
  // in either case.
  mci_.mciGetErrorStringA(static_cast<std::uint32_t>(Error), text.data(), kErrorTextLength);
  QString result = QString::fromUtf8(text.data(), kErrorTextLength);
  if (result.size() < kErrorTextLength) result.resize(kErrorTextLength, u' ');
  return result;
}

// ---- status queries ------------------------------------------------------

double MovieModule::getBitsPerPixel() {
  sendQuery(QStringLiteral("status movie bitsperpel"));
  return replyReal();
}

QString MovieModule::getMovieInput() {
  sendQuery(QStringLiteral("status movie monitor input"));
  return replyText();
}

QString MovieModule::getMovieOutput() {
  sendQuery(QStringLiteral("status movie monitor output"));
  return replyText();
}

QString MovieModule::getAudioStatus() {
  sendQuery(QStringLiteral("status movie audio"));
  return replyText();
}

QString MovieModule::getDeviceName() {
  sendQuery(QStringLiteral("info movie product"));
  return replyText();
}

QString MovieModule::getDeviceVersion() {
  sendQuery(QStringLiteral("info movie version"));
  return replyText();
}

QString MovieModule::getCurrentSize() {
  sendQuery(QStringLiteral("where movie destination max"));
  return replyText();
}

QString MovieModule::getDefaultSize() {
  sendQuery(QStringLiteral("where movie source"));
  return replyText();
}

QString MovieModule::getVideoStatus() {
  sendQuery(QStringLiteral("status movie video"));
  return replyText();
}

QString MovieModule::getTimeFormat() {
  sendQuery(QStringLiteral("status movie time format"));
  return replyText();
}

// The first letter of each word is made upper case and every other letter lower case, so "not
// ready" becomes "Not Ready".
QString MovieModule::getStatus() {
  sendQuery(QStringLiteral("status movie mode"));
  QString text = replyText();
  bool wordStart = true;
  for (QChar& c : text) {
    if (c.isLetter()) c = wordStart ? c.toUpper() : c.toLower();
    wordStart = isWordSeparator(c);
  }
  return text;
}

bool MovieModule::isMoviePlaying() {
  sendQuery(QStringLiteral("status movie mode"));
  // Only the first seven bytes are compared, so any reply that starts with "playing" counts. A
  // failed query is not checked and leaves older buffer contents in place.
  return std::memcmp(ReplyBuffer.data(), "playing", 7) == 0;
}

std::int32_t MovieModule::getNominalFrameRate() {
  sendQuery(QStringLiteral("status movie nominal frame rate wait"));
  return replyNumber();
}

std::int32_t MovieModule::getFramePerSecRate() {
  sendQuery(QStringLiteral("status movie frame rate"));
  // Integer division by 1000 truncates; for example, 29970 gives 29.
  return replyNumber() / 1000;
}

std::int32_t MovieModule::getRate() {
  sendQuery(QStringLiteral("status movie speed"));
  return replyNumber();
}

std::int32_t MovieModule::getLengthInFrames() {
  // The length getters leave the device in the time format they set, which later position and seek
  // commands will use.
  sendCommand(QStringLiteral("set movie time format frames"));
  sendQuery(QStringLiteral("status movie length"));
  return replyNumber();
}

std::int32_t MovieModule::getLengthInMS() {
  sendCommand(QStringLiteral("set movie time format ms"));
  sendQuery(QStringLiteral("status movie length"));
  return replyNumber();
}

std::int32_t MovieModule::getPositionInMS() {
  sendCommand(QStringLiteral("set movie time format ms"));
  sendQuery(QStringLiteral("status movie position wait"));
  return replyNumber();
}

std::int32_t MovieModule::getPositionInFrames() {
  sendCommand(QStringLiteral("set movie time format frames wait"));
  sendQuery(QStringLiteral("status movie position"));
  return replyNumber();
}

// Dividing by 1000 truncates toward zero, so 59999 ms gives 59 s.
std::int32_t MovieModule::getLengthInSec() { return getLengthInMS() / 1000; }
std::int32_t MovieModule::getPositionInSec() { return getPositionInMS() / 1000; }
QString MovieModule::getFormatLength() { return formatTime(getLengthInMS()); }
QString MovieModule::getFormatPosition() { return formatTime(getPositionInMS()); }

// The reply looks like "left top width height"; a and b skip past the first two words. For "0 0
// 320 240": a=2, b=4, r is "320 240…", c=4. Width is read from "320 " and height from " 240…",
// which starts at the blank.
void MovieModule::extractSize(std::int32_t& wWidth, std::int32_t& wHeight) {
  // Positions are 1-based; 0 = not found.
  const QString s = replyText();
  const qsizetype a = s.indexOf(u' ') + 1;
  const qsizetype b = s.indexOf(u' ', a) + 1;
  const QString r = s.mid(b);
  const qsizetype c = r.indexOf(u' ') + 1;
  // Each step that fails is skipped and leaves its output as passed in.
  try {
    wWidth = numberOf(readLeadingNumber(QStringView(r).left(c)));
  } catch (const MovieError&) {
  }
  if (c >= 1) {
    try {
      wHeight = numberOf(readLeadingNumber(QStringView(r).mid(c - 1)));
    } catch (const MovieError&) {
    }
  }
}

void MovieModule::extractCurrentMovieSize(std::int32_t& wLeft, std::int32_t& wTop, std::int32_t& wWidth,
                                          std::int32_t& wHeight) {
  // Only the reply that getCurrentSize leaves in ReplyBuffer is used; its return value is dropped.
  // extractSize reads that same reply afterwards.
  getCurrentSize();
  // The reply is "left top width height"; the first two numbers go to
  // wLeft and wTop when the reply holds them, with the same suppressed
  // failures as the size.
  const QString s = replyText();
  // For "10 20 320 240": a=2 and b=5, so left(2) gives "10" and mid(3, 2) gives "20".
  const qsizetype a = s.indexOf(u' ');
  if (a >= 0) {
    const qsizetype b = s.indexOf(u' ', a + 1);
    try {
      wLeft = numberOf(readLeadingNumber(QStringView(s).left(a)));
    } catch (const MovieError&) {
    }
    if (b >= 0) {
      try {
        wTop = numberOf(readLeadingNumber(QStringView(s).mid(a + 1, b - a - 1)));
      } catch (const MovieError&) {
      }
    }
  }
  extractSize(wWidth, wHeight);
}

void MovieModule::extractDefaultMovieSize(std::int32_t& wWidth, std::int32_t& wHeight) {
  getDefaultSize();
  extractSize(wWidth, wHeight);
}

QString MovieModule::formatTime(std::int32_t milliseconds) {
  try {
    // Rounds to whole seconds, half to even, so 2500 ms gives 2 and 3500 ms gives 4. For 3723000
    // ms: t=3723, h=1, q=123, m=2, s=3, giving "1:2:03". Hours appear only when nonzero, and
    // minutes are never zero-padded.
    const auto t = static_cast<std::int64_t>(roundHalfEven(milliseconds / 1000.0));
    const auto h = static_cast<std::int16_t>(std::floor(static_cast<double>(t) / 3600.0));
    const std::int64_t q = t % 3600;
    const auto m = static_cast<std::int16_t>(std::floor(static_cast<double>(q) / 60.0));
    const auto s = static_cast<std::int16_t>(q % 60);
    QString text;
    if (h >= 1) text += QString::number(h) + u':';
    text += m >= 1 ? QString::number(m) : QStringLiteral("0");
    text += u':';
    if (s >= 10)
      text += QString::number(s);
    else if (s >= 1)
      text += u'0' + QString::number(s);
    else
      text += QStringLiteral("00");
    return text;
  } catch (const std::exception& failure) {
    // Any std::exception is reported through reporter_, or through the process default when
    // reporter_ is empty, and an empty string is returned.
    const FailureReporter report = reporter_ ? reporter_ : defaultFailureReporter();
    if (report) report(QString::fromUtf8(failure.what()));
    return QString();
  }
}

// ---- positioning, speed and audio ---------------------------------------

void MovieModule::setPositionTo(std::int32_t Second) {
  try {
    std::int32_t position = Second;
    // The product is formed in 64 bits, so 90 s becomes 90000 without overflow. A movie that is
    // playing keeps playing from the new position; otherwise the movie only seeks there.
    const std::int64_t product = static_cast<std::int64_t>(Second) * 1000;
    // A product that does not fit leaves the seconds themselves as the position.
    if (product >= std::numeric_limits<std::int32_t>::min() && product <= std::numeric_limits<std::int32_t>::max())
      position = static_cast<std::int32_t>(product);
    if (isMoviePlaying()) {
      sendCommand(QStringLiteral("play movie from ") + num(position));
      return;
    }
    if (!isMoviePlaying()) sendCommand(QStringLiteral("seek movie to ") + num(position));
  } catch (const std::exception&) {
    // Every failure of this operation is suppressed.
  }
}

// The seek goes back to the start, then playing begins.
void MovieModule::restartMovie() {
  sendCommand(QStringLiteral("seek movie to start"));
  playMovie();
}

// The format command is sent and the position read before deltaOverflowed is checked, so those
// commands go out even when Overflow is thrown. The sum is formed in 64 bits and is not clamped:
// position 1000 with delta -5000 sends "play movie from -4000".
void MovieModule::moveBy(const QString& formatCommand, bool frames, std::int64_t delta, bool deltaOverflowed) {
  sendCommand(formatCommand);
  const std::int64_t position = frames ? getPositionInFrames() : getPositionInMS();
  if (deltaOverflowed) throw MovieError(MovieError::Kind::Overflow);
  const std::int32_t target = checked(position + delta);
  sendCommand(QStringLiteral("play movie from ") + num(target));
}

namespace {

// Each command text is built once and shared by every call.
const QString& msFormat() {
  static const QString text = QStringLiteral("set movie time format ms");
  return text;
}
const QString& framesFormat() {
  static const QString text = QStringLiteral("set movie time format frames");
  return text;
}
// numSec * 1000 overflows by itself, before the sum is checked.
bool secondsOverflow(std::int32_t numSec) {
  // For example, numSec 3000000 gives a product of 3000000000, which is above the 32-bit maximum,
  // so it returns true.
  const std::int64_t product = static_cast<std::int64_t>(numSec) * 1000;
  return product < std::numeric_limits<std::int32_t>::min() || product > std::numeric_limits<std::int32_t>::max();
}

}  // namespace

// The negation is done in 64 bits, so the lowest 32-bit value negates without overflow.
void MovieModule::rewindByMS(std::int32_t numMS) { moveBy(msFormat(), false, -static_cast<std::int64_t>(numMS), false); }
void MovieModule::forwardByMS(std::int32_t numMS) { moveBy(msFormat(), false, numMS, false); }
void MovieModule::rewindByFrames(std::int32_t numFrames) {
  moveBy(framesFormat(), true, -static_cast<std::int64_t>(numFrames), false);
}
void MovieModule::forwardByFrames(std::int32_t numFrames) { moveBy(framesFormat(), true, numFrames, false); }
void MovieModule::rewindBySeconds(std::int32_t numSec) {
  moveBy(msFormat(), false, -static_cast<std::int64_t>(numSec) * 1000, secondsOverflow(numSec));
}
void MovieModule::forwardBySeconds(std::int32_t numSec) {
  moveBy(msFormat(), false, static_cast<std::int64_t>(numSec) * 1000, secondsOverflow(numSec));
}

// Each value is sent as written; the range check is left to the device.
void MovieModule::stepFrames(std::int32_t Value) { sendCommand(QStringLiteral("step movie by ") + num(Value)); }
void MovieModule::setSpeed(std::int32_t Value) { sendCommand(QStringLiteral("set movie speed ") + num(Value)); }
void MovieModule::setVolume(std::int32_t Value) {
  sendCommand(QStringLiteral("setaudio movie volume to ") + num(Value));
}
void MovieModule::setLeftVolume(std::int32_t Value) {
  sendCommand(QStringLiteral("setaudio movie left volume to ") + num(Value));
}
void MovieModule::setRightVolume(std::int32_t Value) {
  sendCommand(QStringLiteral("setaudio movie right volume to ") + num(Value));
}

std::int32_t MovieModule::getVolume() {
  sendQuery(QStringLiteral("status movie volume"));
  return replyNumber();
}

std::int32_t MovieModule::getLeftVolume() {
  sendQuery(QStringLiteral("status movie left volume"));
  return replyNumber();
}

std::int32_t MovieModule::getRightVolume() {
  sendQuery(QStringLiteral("status movie right volume"));
  // Unlike the other volume getters, this one requires a reply that parseStrictNumber accepts and
  // throws TypeMismatch otherwise.
  return strictReplyNumber();
}

// audio takes a channel and then on or off; all switches both channels.
void MovieModule::setAudioOff() { sendCommand(QStringLiteral("set movie audio all off")); }
void MovieModule::setAudioOn() { sendCommand(QStringLiteral("set movie audio all on")); }
void MovieModule::setLeftOff() { sendCommand(QStringLiteral("set movie audio left off")); }
void MovieModule::setRightOff() { sendCommand(QStringLiteral("set movie audio right off")); }
void MovieModule::setLeftOn() { sendCommand(QStringLiteral("set movie audio left on")); }
void MovieModule::setRightOn() { sendCommand(QStringLiteral("set movie audio right on")); }

QString MovieModule::checkDeviceReady() {
  sendQuery(QStringLiteral("status movie ready"));
  return replyText();
}

void MovieModule::sizeLocateMovie(std::int32_t left, std::int32_t top, std::int32_t Width, std::int32_t Height) {
  // The four numbers fill the window at clause in the order left, top, width, height.
  sendCommand(QStringLiteral("put movie window at ") + num(left) + u' ' + num(top) + u' ' + num(Width) + u' ' +
              num(Height));
}

// The bare window flag of put, with no numbers, restores the window's default size.
void MovieModule::restoreSizeDefault() { sendCommand(QStringLiteral("put movie window")); }

void MovieModule::timeOut(double duration) {
  // The start is rounded half to even, so the first elapsed value can be off by up to half a
  // second either way. A negative duration or one that is not a number fails the first elapsed <
  // duration check and returns at once.
  const double start = roundHalfEven(clock_());
  double previous = clock_();
  double elapsed = previous - start;
  // An endless wait is no wait the caller can mean; it returns at once, as
  // a wait that is not a number does.
  if (std::isinf(duration)) return;
  while (true) {
    // The clock restarts at midnight: a clearly negative difference is a
    // wrap (the rounded start may stand up to half a second ahead).
    // Adding up the steps, instead of comparing with the start, lets a wait
    // span any number of midnights.
    if (elapsed < -1.0) elapsed += 86400.0;
    if (!(elapsed < duration)) return;
    // Events are processed only when a QCoreApplication exists, so the wait also works without
    // one.
    if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents();
    // Between checks the core sleeps instead of spinning.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const double now = clock_();
    double step = now - previous;
    // Each step is corrected for a midnight wrap on its own. previous 86399.9 and now 0.05 give a
    // step of -86399.85, which becomes 0.15.
    if (step < -1.0) step += 86400.0;
    elapsed += step;
    previous = now;
  }
}

}  // namespace melvora
