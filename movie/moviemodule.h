// MovieModule: one movie, driven through media command strings under the
// alias "movie" (every instance shares that alias, so two instances
// address the same device). Each operation builds its command text, hands
// it to the IMciService, and stores the result code in `Error`; device
// failures are never raised. The class keeps no idea of whether a movie
// is open or playing: the device answers.
//
// Replies land in a 128-byte reply buffer that persists between queries:
// a shorter reply leaves the tail of a longer earlier one behind its NUL,
// and a refused query leaves the previous reply in place. Text results
// return all 128 characters; number results read the leading number and
// stop at the NUL.
//
// Raised to the caller (MovieError): Overflow when a reply number or a
// computed position leaves 32 bits, TypeMismatch when getRightVolume's
// reply is not a number.
#pragma once

#include "movie/movieerror.h"
#include "movie/mciservice.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>

namespace melvora {

class MovieModule {
 public:
  // Shows a failure of the time text to the user.
  using FailureReporter = std::function<void(const QString& description)>;
  // Seconds since midnight, with fractions.
  using Clock = std::function<double()>;

  // An empty reporter uses defaultFailureReporter(); an empty clock the
  // system's local time of day.
  explicit MovieModule(IMciService& mci, FailureReporter reporter = {}, Clock clock = {});

  // The reporter used when none is given: stderr, until the program
  // installs the " Error" message box (widgets/moviefailurebox.h) at
  // start-up.
  static void setDefaultFailureReporter(FailureReporter reporter);
  static FailureReporter defaultFailureReporter();

  // Public properties.
  std::int32_t Error = 0;
  QString FileName;

  void stepFrames(std::int32_t Value);
  void restoreSizeDefault();
  void openMovie();
  void openMovieWindow(std::int32_t hWnd, const QString& WindowStyle);
  void minimizeMovie();
  void playMovie();
  void hideMovie();
  void showMovie();
  void restoreMovie();
  void stopMovie();
  void extractCurrentMovieSize(std::int32_t& wLeft, std::int32_t& wTop, std::int32_t& wWidth, std::int32_t& wHeight);
  void extractDefaultMovieSize(std::int32_t& wWidth, std::int32_t& wHeight);
  double getBitsPerPixel();
  QString getMovieInput();
  QString getMovieOutput();
  QString getAudioStatus();
  void sizeLocateMovie(std::int32_t left, std::int32_t top, std::int32_t Width, std::int32_t Height);
  bool isMoviePlaying();
  QString checkError();
  QString getDeviceName();
  QString getDeviceVersion();
  std::int32_t getNominalFrameRate();
  std::int32_t getFramePerSecRate();
  QString getCurrentSize();
  QString getDefaultSize();
  std::int32_t getLengthInFrames();
  std::int32_t getLengthInMS();
  void playFullScreen();
  std::int32_t getLengthInSec();
  void setVideoOff();
  void setVideoOn();
  void pauseMovie();
  void resumeMovie();
  std::int32_t getPositionInMS();
  std::int32_t getRate();
  std::int32_t getPositionInFrames();
  QString getStatus();
  void closeMovie();
  QString getFormatPosition();
  QString getFormatLength();
  std::int32_t getVolume();
  QString getVideoStatus();
  QString getTimeFormat();
  std::int32_t getLeftVolume();
  std::int32_t getPositionInSec();
  std::int32_t getRightVolume();
  void setAudioOff();
  void setAudioOn();
  void setLeftOff();
  void setRightOff();
  void setLeftOn();
  void setRightOn();
  void setDoorOpen();
  void setDoorClosed();
  void setVolume(std::int32_t Value);
  void setPositionTo(std::int32_t Second);
  void restartMovie();
  void rewindByMS(std::int32_t numMS);
  void rewindByFrames(std::int32_t numFrames);
  void rewindBySeconds(std::int32_t numSec);
  void forwardByFrames(std::int32_t numFrames);
  void forwardByMS(std::int32_t numMS);
  void forwardBySeconds(std::int32_t numSec);
  QString checkDeviceReady();
  void setSpeed(std::int32_t Value);
  void setLeftVolume(std::int32_t Value);
  void setRightVolume(std::int32_t Value);
  // Waits `duration` seconds while the program's events keep running;
  // always ends, also when the wait spans midnight.
  void timeOut(double duration);

  static constexpr int kReplyLength = 128;
  static constexpr int kErrorTextLength = 255;

 private:
  friend class MovieModuleProbe;  // tests reach formatTime through it

  QString formatTime(std::int32_t milliseconds);

  void sendCommand(const QString& command);
  void sendQuery(const QString& command);
  QString replyText() const;
  std::int32_t replyNumber() const;
  double replyReal() const;
  std::int32_t strictReplyNumber() const;
  void extractSize(std::int32_t& wWidth, std::int32_t& wHeight);
  void moveBy(const QString& formatCommand, bool frames, std::int64_t delta, bool deltaOverflowed);

  IMciService& mci_;
  FailureReporter reporter_;
  Clock clock_;
  std::array<char, kReplyLength> ReplyBuffer{};
};

}  // namespace melvora
