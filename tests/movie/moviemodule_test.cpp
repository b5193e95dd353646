// MovieModule against the recording service: the exact texts each
// operation sends, the buffers it passes, and how it reads the replies.
#include "movie/moviemodule.h"
#include "tests/support/recordingmci.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace melvora {

// Static forwarder so the table test can call formatTime by this class's name instead of through a
// public member.
class MovieModuleProbe {
 public:
  static QString formatTime(MovieModule& movie, std::int32_t ms) { return movie.formatTime(ms); }
};

namespace {

using test::RecordingMci;
using Strings = std::vector<std::string>;

// The path contains a blank, so kOpen shows the quoting openMovie must add around it.
const QString kPath = QStringLiteral("/media/My Song.mpg");
const std::string kOpen = "open \"/media/My Song.mpg\" type mpegvideo alias movie";

std::string text(const QString& s) { return s.toStdString(); }

// The 128-character reply with NULs shown as '~' for readable failures.
std::string shown(const QString& s) {
  // Replies are fixed-size buffers with NULs inside, so NULs are swapped for '~' to make the bytes
  // behind them visible in failure messages.
  std::string out = s.toStdString();
  for (char& c : out)
    if (c == '\0') c = '~';
  return out;
}

// name becomes the instance name, call runs once on a fresh module, and expected is the exact
// ordered list of sent texts.
struct CommandCase {
  const char* name;
  std::function<void(MovieModule&)> call;
  Strings expected;
};

class MovieCommands : public ::testing::TestWithParam<CommandCase> {};

TEST_P(MovieCommands, SendsExactlyTheseTextsInOrder) {
  RecordingMci mci;
  // A new recorder for each case means commands() holds only this call's texts. FileName is set
  // because the open cases build their text from it.
  MovieModule movie(mci);
  movie.FileName = kPath;
  GetParam().call(movie);
  EXPECT_EQ(mci.commands(), GetParam().expected);
}

// openMovie always sends a "close movie" first. Window style and parent are passed through
// unchecked: an empty style yields two blanks and -5 goes out as is. Length and position reads
// first send a time-format command, and for frame positions the wait rides on the set rather than
// on the status query. checkError and timeOut send nothing.
const std::vector<CommandCase> kCommandCases{
    {"openMovie", [](MovieModule& m) { m.openMovie(); }, {"close movie", kOpen}},
    {"openMovieWindow", [](MovieModule& m) { m.openMovieWindow(1234, QStringLiteral("child")); },
     {"close movie", kOpen + " parent 1234 style child "}},
    {"openMovieWindowStyleUnchecked", [](MovieModule& m) { m.openMovieWindow(-5, QStringLiteral("")); },
     {"close movie", kOpen + " parent -5 style  "}},
    {"closeMovie", [](MovieModule& m) { m.closeMovie(); }, {"close all"}},
    {"playMovie", [](MovieModule& m) { m.playMovie(); }, {"play movie"}},
    {"stopMovie", [](MovieModule& m) { m.stopMovie(); }, {"stop movie"}},
    {"pauseMovie", [](MovieModule& m) { m.pauseMovie(); }, {"pause movie"}},
    {"resumeMovie", [](MovieModule& m) { m.resumeMovie(); }, {"resume movie"}},
    {"playFullScreen", [](MovieModule& m) { m.playFullScreen(); }, {"play movie fullscreen"}},
    {"minimizeMovie", [](MovieModule& m) { m.minimizeMovie(); }, {"window movie state minimized"}},
    {"hideMovie", [](MovieModule& m) { m.hideMovie(); }, {"window movie state hide"}},
    {"showMovie", [](MovieModule& m) { m.showMovie(); }, {"window movie state show"}},
    {"restoreMovie", [](MovieModule& m) { m.restoreMovie(); }, {"window movie state restore"}},
    {"setVideoOff", [](MovieModule& m) { m.setVideoOff(); }, {"set all video off"}},
    {"setVideoOn", [](MovieModule& m) { m.setVideoOn(); }, {"set all video on"}},
    {"setDoorOpen", [](MovieModule& m) { m.setDoorOpen(); }, {"set cdaudio door open"}},
    {"setDoorClosed", [](MovieModule& m) { m.setDoorClosed(); }, {"set cdaudio door closed"}},
    {"stepFramesNegative", [](MovieModule& m) { m.stepFrames(-1); }, {"step movie by -1"}},
    {"setSpeed", [](MovieModule& m) { m.setSpeed(2000); }, {"set movie speed 2000"}},
    {"setVolume", [](MovieModule& m) { m.setVolume(800); }, {"setaudio movie volume to 800"}},
    {"setLeftVolume", [](MovieModule& m) { m.setLeftVolume(0); }, {"setaudio movie left volume to 0"}},
    {"setRightVolumeUnchecked", [](MovieModule& m) { m.setRightVolume(-7); },
     {"setaudio movie right volume to -7"}},
    {"setAudioOff", [](MovieModule& m) { m.setAudioOff(); }, {"set movie audio all off"}},
    {"setAudioOn", [](MovieModule& m) { m.setAudioOn(); }, {"set movie audio all on"}},
    {"setLeftOff", [](MovieModule& m) { m.setLeftOff(); }, {"set movie audio left off"}},
    {"setRightOff", [](MovieModule& m) { m.setRightOff(); }, {"set movie audio right off"}},
    {"setLeftOn", [](MovieModule& m) { m.setLeftOn(); }, {"set movie audio left on"}},
    {"setRightOn", [](MovieModule& m) { m.setRightOn(); }, {"set movie audio right on"}},
    {"sizeLocateMovie", [](MovieModule& m) { m.sizeLocateMovie(10, 20, 320, 240); },
     {"put movie window at 10 20 320 240"}},
    {"restoreSizeDefault", [](MovieModule& m) { m.restoreSizeDefault(); }, {"put movie window"}},
    {"restartMovie", [](MovieModule& m) { m.restartMovie(); }, {"seek movie to start", "play movie"}},
    {"getBitsPerPixel", [](MovieModule& m) { m.getBitsPerPixel(); }, {"status movie bitsperpel"}},
    {"getMovieInput", [](MovieModule& m) { m.getMovieInput(); }, {"status movie monitor input"}},
    {"getMovieOutput", [](MovieModule& m) { m.getMovieOutput(); }, {"status movie monitor output"}},
    {"getAudioStatus", [](MovieModule& m) { m.getAudioStatus(); }, {"status movie audio"}},
    {"getDeviceName", [](MovieModule& m) { m.getDeviceName(); }, {"info movie product"}},
    {"getDeviceVersion", [](MovieModule& m) { m.getDeviceVersion(); }, {"info movie version"}},
    {"getCurrentSize", [](MovieModule& m) { m.getCurrentSize(); }, {"where movie destination max"}},
    {"getDefaultSize", [](MovieModule& m) { m.getDefaultSize(); }, {"where movie source"}},
    {"getVideoStatus", [](MovieModule& m) { m.getVideoStatus(); }, {"status movie video"}},
    {"getTimeFormat", [](MovieModule& m) { m.getTimeFormat(); }, {"status movie time format"}},
    {"getStatus", [](MovieModule& m) { m.getStatus(); }, {"status movie mode"}},
    {"isMoviePlaying", [](MovieModule& m) { m.isMoviePlaying(); }, {"status movie mode"}},
    {"getNominalFrameRate", [](MovieModule& m) { m.getNominalFrameRate(); },
     {"status movie nominal frame rate wait"}},
    {"getFramePerSecRate", [](MovieModule& m) { m.getFramePerSecRate(); }, {"status movie frame rate"}},
    {"getRate", [](MovieModule& m) { m.getRate(); }, {"status movie speed"}},
    {"getVolume", [](MovieModule& m) { m.getVolume(); }, {"status movie volume"}},
    {"getLeftVolume", [](MovieModule& m) { m.getLeftVolume(); }, {"status movie left volume"}},
    {"checkDeviceReady", [](MovieModule& m) { m.checkDeviceReady(); }, {"status movie ready"}},
    {"getLengthInFrames", [](MovieModule& m) { m.getLengthInFrames(); },
     {"set movie time format frames", "status movie length"}},
    {"getLengthInMS", [](MovieModule& m) { m.getLengthInMS(); }, {"set movie time format ms", "status movie length"}},
    {"getLengthInSec", [](MovieModule& m) { m.getLengthInSec(); }, {"set movie time format ms", "status movie length"}},
    {"getFormatLength", [](MovieModule& m) { m.getFormatLength(); },
     {"set movie time format ms", "status movie length"}},
    {"getPositionInMS", [](MovieModule& m) { m.getPositionInMS(); },
     {"set movie time format ms", "status movie position wait"}},
    {"getPositionInSec", [](MovieModule& m) { m.getPositionInSec(); },
     {"set movie time format ms", "status movie position wait"}},
    {"getFormatPosition", [](MovieModule& m) { m.getFormatPosition(); },
     {"set movie time format ms", "status movie position wait"}},
    {"getPositionInFrames", [](MovieModule& m) { m.getPositionInFrames(); },
     {"set movie time format frames wait", "status movie position"}},
    {"checkErrorSendsNothing", [](MovieModule& m) { m.checkError(); }, {}},
    {"timeOutSendsNothing", [](MovieModule& m) { m.timeOut(-1); }, {}},
};

// The name lambda labels each instantiated test with its case name rather than an index.
INSTANTIATE_TEST_SUITE_P(Table, MovieCommands, ::testing::ValuesIn(kCommandCases),
                         [](const auto& info) { return std::string(info.param.name); });

// openMovie writes the quoted name back into FileName, so a second call wraps it in quotes again.
// Four calls is the two close/open pairs, and the last open carries the doubled quotes.
TEST(MovieOpen, QuotesFileNameOncePerCallAndKeepsTheQuotes) {
  RecordingMci mci;
  MovieModule movie(mci);
  movie.FileName = kPath;
  movie.openMovie();
  EXPECT_EQ(movie.FileName, QStringLiteral("\"/media/My Song.mpg\""));
  movie.openMovie();
  EXPECT_EQ(movie.FileName, QStringLiteral("\"\"/media/My Song.mpg\"\""));
  ASSERT_EQ(mci.calls.size(), 4u);
  EXPECT_EQ(mci.calls[3].command, "open \"\"/media/My Song.mpg\"\" type mpegvideo alias movie");
}

TEST(MovieOpen, ErrorHoldsTheCodeOfTheLastCommand) {
  RecordingMci mci;
  MovieModule movie(mci);
  // script() queues result codes consumed in send order. The close fails with 11 but the open
  // succeeds, so Error shows only the open's 0.
  mci.script(11);  // close of a movie that is not open
  mci.script(0);
  movie.openMovie();
  EXPECT_EQ(movie.Error, 0);
  mci.script(42);
  EXPECT_NO_THROW(movie.playMovie());
  EXPECT_EQ(movie.Error, 42);
  // The unsigned code 0xFFFFFFFF lands in the signed Error as -1. A failing code sets Error
  // without throwing.
  mci.script(0xFFFFFFFFu);
  movie.stopMovie();
  EXPECT_EQ(movie.Error, -1);
}

// Plain commands pass the text "0" with length 0 and no callback. Queries pass a 128-character
// buffer, zeroed at first.
TEST(MovieBuffers, CommandsPassZeroTextWithNoRoomAndQueriesTheWholeReplyBuffer) {
  RecordingMci mci;
  MovieModule movie(mci);
  movie.playMovie();
  mci.reply("stopped");
  movie.getStatus();
  mci.reply("on");
  movie.getAudioStatus();
  ASSERT_EQ(mci.calls.size(), 3u);
  EXPECT_EQ(mci.calls[0].bufferOnEntry, "0");
  EXPECT_EQ(mci.calls[0].length, 0u);
  EXPECT_EQ(mci.calls[0].callback, 0);
  EXPECT_EQ(mci.calls[1].length, 128u);
  EXPECT_EQ(mci.calls[1].callback, 0);
  EXPECT_EQ(mci.calls[1].bufferOnEntry, std::string(128, '\0'));
  // The same buffer goes back each time, holding the previous reply.
  EXPECT_EQ(mci.calls[2].bufferOnEntry.substr(0, 8), std::string("stopped\0", 8));
}

// Every text query returns all 128 characters. "on\0" written over "stopped\0" leaves "pped"
// behind the new NUL, which shows as "on~pped~~".
TEST(MovieReplies, TextIsAll128CharactersWithTheOlderTailBehindTheNul) {
  RecordingMci mci;
  MovieModule movie(mci);
  mci.reply("stopped");
  EXPECT_EQ(movie.getTimeFormat().size(), 128);
  mci.reply("on");
  const QString audio = movie.getAudioStatus();
  ASSERT_EQ(audio.size(), 128);
  EXPECT_EQ(shown(audio.left(9)), "on~pped~~");
  // A refused query writes nothing: the previous reply comes back, Error set.
  mci.script(9);
  const QString again = movie.getVideoStatus();
  EXPECT_EQ(movie.Error, 9);
  EXPECT_EQ(again, audio);
  EXPECT_EQ(movie.checkDeviceReady().size(), 128);
}

// Proper-casing treats the NUL as a word break. "not ready\0" over "abcdefghijkLM" leaves "kLM"
// behind it, which becomes "Klm". Only the returned string is recased, not the shared buffer.
TEST(MovieReplies, StatusIsInProperCaseOverTheWholeBufferWhileTheBufferKeepsTheReply) {
  RecordingMci mci;
  MovieModule movie(mci);
  mci.reply("abcdefghijkLM");
  movie.getTimeFormat();
  mci.reply("not ready");
  const QString status = movie.getStatus();
  ASSERT_EQ(status.size(), 128);
  EXPECT_EQ(shown(status.left(15)), "Not Ready~Klm~~");
  // The raw reply is unchanged: a plain text query with no answer shows it.
  mci.script(1);
  EXPECT_EQ(shown(movie.getTimeFormat().left(13)), "not ready~kLM");
}

// The first seven characters must equal "playing" exactly. A capital P or a six-letter "playin"
// fails, while extra text after the seventh character passes.
TEST(MovieReplies, IsMoviePlayingComparesTheFirstSevenCharactersExactly) {
  const std::vector<std::pair<std::string, bool>> cases{
      {"playing", true}, {"playing now", true}, {"Playing", false},
      {"paused", false}, {"playin", false},     {"stopped", false},
  };
  for (const auto& [reply, expected] : cases) {
    // Each reply gets a fresh module and recorder so no earlier reply lingers in the buffer.
    RecordingMci mci;
    MovieModule movie(mci);
    mci.reply(reply);
    EXPECT_EQ(movie.isMoviePlaying(), expected) << reply;
  }
}

struct NumberCase {
  std::string reply;
  std::optional<std::int32_t> expected;  // nullopt: overflow
};

// Halves round to even: 2.5→2, 3.5→4, -2.5→-2. Blanks before and inside the leading number are
// skipped (" 1 2 3"→123). D works as an exponent like E (1.5D3→1500), and 25e-1 is 2.5→2. Trailing
// letters end the number, and no digits at all give 0. -2147483648.4 rounds to INT_MIN, while
// anything outside int32 throws an Overflow MovieError.
TEST(MovieReplies, ReplyNumbersReadTheLeadingNumberRoundHalfToEvenAndOverflowLoudly) {
  const std::vector<NumberCase> cases{
      {"2.5", 2},           {"3.5", 4},
      {"-2.5", -2},         {"0.5", 0},
      {" 1 2 3", 123},      {"\t\n42", 42},
      {"1.5E3", 1500},      {"1.5D3", 1500},
      {"25e-1", 2},         {"12abc", 12},
      {"abc", 0},           {"", 0},
      {"2147483647", INT_MAX}, {"-2147483648.4", INT_MIN},
      {"2147483648", std::nullopt}, {"1e10", std::nullopt},
      {"-3000000000", std::nullopt},
  };
  for (const NumberCase& c : cases) {
    RecordingMci mci;
    MovieModule movie(mci);
    mci.reply(c.reply);
    if (c.expected) {
      EXPECT_EQ(movie.getVolume(), *c.expected) << c.reply;
    } else {
      try {
        movie.getVolume();
        ADD_FAILURE() << "no overflow for " << c.reply;
      } catch (const MovieError& e) {
        EXPECT_EQ(e.kind(), MovieError::Kind::Overflow) << c.reply;
      }
    }
  }
}

// "7\0" over "123456" leaves "7\03456". Reading stops at the NUL, so the result is 7 rather than
// 73456.
TEST(MovieReplies, NumbersStopAtTheNulAndNeverReadTheOlderTail) {
  RecordingMci mci;
  MovieModule movie(mci);
  mci.reply("123456");
  EXPECT_EQ(movie.getVolume(), 123456);
  mci.reply("7");
  EXPECT_EQ(movie.getVolume(), 7);
  // A leftover word reads as 0 once a query is refused.
  mci.reply("playing");
  movie.isMoviePlaying();
  mci.script(5);
  EXPECT_EQ(movie.getLeftVolume(), 0);
}

// Frame rate is divided by 1000 and truncated toward zero: 29970→29 and -1500→-1. Length and
// position in seconds are truncated the same way: 59999→59. Bits per pixel keeps fractions (2.5),
// while nominal frame rate and speed come back unscaled.
TEST(MovieReplies, DerivedNumbers) {
  struct Case {
    const char* reply;
    std::function<double(MovieModule&)> read;
    double expected;
  };
  const std::vector<Case> cases{
      {"29970", [](MovieModule& m) { return m.getFramePerSecRate(); }, 29},
      {"-1500", [](MovieModule& m) { return m.getFramePerSecRate(); }, -1},
      {"25000", [](MovieModule& m) { return m.getNominalFrameRate(); }, 25000},
      {"59999", [](MovieModule& m) { return m.getLengthInSec(); }, 59},
      {"-1500", [](MovieModule& m) { return m.getPositionInSec(); }, -1},
      {"24", [](MovieModule& m) { return m.getBitsPerPixel(); }, 24.0},
      {"2.5", [](MovieModule& m) { return m.getBitsPerPixel(); }, 2.5},
      {"1000", [](MovieModule& m) { return m.getRate(); }, 1000},
      {"7500", [](MovieModule& m) { return m.getLengthInFrames(); }, 7500},
  };
  for (const Case& c : cases) {
    // A format command ahead of the query gets no room for a reply, so the
    // same answer can stand for both sends.
    RecordingMci mci;
    MovieModule movie(mci);
    // The reply is queued twice because each send consumes one entry. For single-send reads the
    // second entry simply goes unused.
    mci.reply(c.reply);
    mci.reply(c.reply);
    EXPECT_DOUBLE_EQ(c.read(movie), c.expected) << c.reply;
  }
}

TEST(MovieReplies, FormatPositionAt65SecondsGivesOneMinuteFive) {
  RecordingMci mci;
  MovieModule movie(mci);
  // The code 0 is for the format command and the reply is for the position query. 65000 ms becomes
  // 65 s, which is "1:05".
  mci.script(0);
  mci.reply("65000");
  EXPECT_EQ(movie.getFormatPosition(), QStringLiteral("1:05"));
  EXPECT_EQ(mci.commands().front(), "set movie time format ms");
}

TEST(MovieReplies, FormatLengthOverflowReachesTheCaller) {
  RecordingMci mci;
  MovieModule movie(mci);
  mci.script(0);
  // 9999999999 does not fit in int32, so the overflow escapes getFormatLength instead of being
  // formatted.
  mci.reply("9999999999");
  EXPECT_THROW(movie.getFormatLength(), MovieError);
}

struct SizeCase {
  std::string reply;
  std::int32_t width;
  std::int32_t height;
};

// The outputs are preset to -55 and -77 so that untouched values show. Without a blank after the
// third number, the width reads as 0 and the height is skipped. An overflowing field keeps its old
// value without throwing. 2.5 and 3.5 round to 2 and 4.
TEST(MovieSize, DefaultSizeTakesTheThirdAndFourthNumbersAndSuppressesFailures) {
  const std::vector<SizeCase> cases{
      {"0 0 352 288", 352, 288},
      {"", 0, -77},                 // no blank: width from "", height untouched
      {"10 20 640", 0, -77},        // no blank after the width
      {"0 0 352 99999999999", 352, -77},  // height overflows: skipped
      {"0 0 99999999999 288", -55, 288},  // width overflows: skipped
      {"0 0 2.5 3.5", 2, 4},
  };
  for (const SizeCase& c : cases) {
    RecordingMci mci;
    MovieModule movie(mci);
    mci.reply(c.reply);
    std::int32_t width = -55;
    std::int32_t height = -77;
    EXPECT_NO_THROW(movie.extractDefaultMovieSize(width, height)) << c.reply;
    EXPECT_EQ(width, c.width) << c.reply;
    EXPECT_EQ(height, c.height) << c.reply;
    EXPECT_EQ(mci.commands(), Strings{"where movie source"});
  }
}

// The four numbers map in order to left, top, width and height.
TEST(MovieSize, CurrentSizeAlsoFillsLeftAndTop) {
  RecordingMci mci;
  MovieModule movie(mci);
  mci.reply("5 6 320 240");
  std::int32_t left = -1, top = -1, width = -1, height = -1;
  movie.extractCurrentMovieSize(left, top, width, height);
  EXPECT_EQ(mci.commands(), Strings{"where movie destination max"});
  EXPECT_EQ(left, 5);
  EXPECT_EQ(top, 6);
  EXPECT_EQ(width, 320);
  EXPECT_EQ(height, 240);

  // A fresh buffer, as an empty reply would otherwise leave the older
  // numbers behind its NUL for the extraction to find.
  RecordingMci fresh;
  MovieModule other(fresh);
  // An empty reply on a zeroed buffer sets only the width, to 0, and leaves the other three at -1.
  fresh.reply("");
  left = top = width = height = -1;
  other.extractCurrentMovieSize(left, top, width, height);
  EXPECT_EQ(left, -1);
  EXPECT_EQ(top, -1);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, -1);
}

// The right volume must be a whole number reply, with blanks allowed around it and halves rounded
// to even (-0.5→0). Anything else throws TypeMismatch, or Overflow when the value is out of range.
TEST(MovieVolume, RightVolumeIsStrictWhileLeftVolumeReadsLeniently) {
  const std::vector<std::pair<std::string, std::optional<std::int32_t>>> good{
      {"500", 500}, {" 500 ", 500}, {"2.5", 2}, {"-0.5", 0}};
  for (const auto& [reply, expected] : good) {
    RecordingMci mci;
    MovieModule movie(mci);
    mci.reply(reply);
    EXPECT_EQ(movie.getRightVolume(), *expected) << reply;
  }
  const std::vector<std::pair<std::string, MovieError::Kind>> bad{
      {"", MovieError::Kind::TypeMismatch},
      {"abc", MovieError::Kind::TypeMismatch},
      {"12abc", MovieError::Kind::TypeMismatch},
      {"1 2", MovieError::Kind::TypeMismatch},
      {"99999999999", MovieError::Kind::Overflow},
  };
  for (const auto& [reply, kind] : bad) {
    RecordingMci mci;
    MovieModule movie(mci);
    mci.reply(reply);
    try {
      movie.getRightVolume();
      ADD_FAILURE() << "accepted " << reply;
    } catch (const MovieError& e) {
      EXPECT_EQ(e.kind(), kind) << reply;
    }
    // The reply is queued again because the strict read already consumed the first one.
    mci.reply(reply);
    if (kind == MovieError::Kind::TypeMismatch) {
      // Blanks inside a leading number are skipped: "1 2" reads as 12.
      const std::int32_t lenient = reply == "12abc" || reply == "1 2" ? 12 : 0;
      EXPECT_EQ(movie.getLeftVolume(), lenient) << reply;
    }
  }
}

// checkError asks for 255 characters for the current Error and leaves Error unchanged. "Scripted
// failure." is 17 characters, so its NUL sits at index 17 and blanks pad the rest. A 400-character
// message is still cut to 255.
TEST(MovieCheckError, ReturnsExactly255CharactersWithTheMessageFirst) {
  RecordingMci mci;
  MovieModule movie(mci);
  movie.Error = 7;
  const QString message = movie.checkError();
  ASSERT_EQ(message.size(), 255);
  EXPECT_TRUE(message.startsWith(QStringLiteral("Scripted failure.")));
  EXPECT_EQ(message[17], QChar(u'\0'));
  EXPECT_EQ(message[18], QChar(u' '));
  EXPECT_EQ(message[254], QChar(u' '));
  ASSERT_EQ(mci.errorCalls.size(), 1u);
  EXPECT_EQ(mci.errorCalls[0].code, 7u);
  EXPECT_EQ(mci.errorCalls[0].length, 255u);
  EXPECT_EQ(movie.Error, 7);
  mci.errorMessage = std::string(400, 'x');
  const QString longOne = movie.checkError();
  EXPECT_EQ(longOne.size(), 255);
}

// Seconds are rounded half to even: 500→0, 1500→2, 2500→2, 599999→600 s, which is "10:00". With
// hours, the minutes are unpadded (3725000→"1:2:05"). Any negative gives "0:00". INT_MAX is
// 2147483.647 s, which rounds to 2147484 s, which is 596 h 31 min 24 s.
TEST(MovieFormatTime, Table) {
  const std::vector<std::pair<std::int32_t, const char*>> cases{
      {0, "0:00"},        {499, "0:00"},         {500, "0:00"},        {1499, "0:01"},
      {1500, "0:02"},     {2500, "0:02"},        {9000, "0:09"},       {10000, "0:10"},
      {65000, "1:05"},    {599999, "10:00"},     {3600000, "1:0:00"},  {3725000, "1:2:05"},
      {36000000, "10:0:00"}, {-1, "0:00"},       {-1500, "0:00"},      {-3725000, "0:00"},
      {INT_MIN, "0:00"},  {INT_MAX, "596:31:24"},
  };
  RecordingMci mci;
  MovieModule movie(mci);
  for (const auto& [ms, expected] : cases)
    EXPECT_EQ(text(MovieModuleProbe::formatTime(movie, ms)), expected) << ms;
}

struct MoveCase {
  const char* name;
  std::function<void(MovieModule&)> call;
  std::string position;
  Strings expected;
  // When overflow is set, the move must throw Overflow and send no play command.
  bool overflow;
};

class MovieMoves : public ::testing::TestWithParam<MoveCase> {};

TEST_P(MovieMoves, SendFormatQueryThenAnUnclampedPlay) {
  const MoveCase& c = GetParam();
  RecordingMci mci;
  MovieModule movie(mci);
  // The two zeros answer the two time-format sets, and the position reply answers the status
  // query.
  mci.script(0);
  mci.script(0);
  mci.reply(c.position);
  if (c.overflow) {
    try {
      c.call(movie);
      ADD_FAILURE() << "no overflow";
    } catch (const MovieError& e) {
      EXPECT_EQ(e.kind(), MovieError::Kind::Overflow);
    }
  } else {
    c.call(movie);
  }
  EXPECT_EQ(mci.commands(), c.expected);
}

// Millisecond moves set ms twice before the wait query. Frame moves set frames, then set frames
// with wait, then query without it.
const Strings kMsPrefix{"set movie time format ms", "set movie time format ms", "status movie position wait"};
const Strings kFramesPrefix{"set movie time format frames", "set movie time format frames wait",
                            "status movie position"};
Strings plus(Strings prefix, const std::string& last) {
  prefix.push_back(last);
  return prefix;
}

// Results are not clamped: 200-500 plays from -300. Seconds are scaled: 2000+10*1000=12000.
// 3000000*1000, 2147483000+1000, INT_MAX+1 and -2-INT_MAX all leave int32 and throw, and a "1e12"
// reply overflows while it is being read.
const std::vector<MoveCase> kMoveCases{
    {"rewindByMSBelowZero", [](MovieModule& m) { m.rewindByMS(500); }, "200", plus(kMsPrefix, "play movie from -300"),
     false},
    {"forwardByMS", [](MovieModule& m) { m.forwardByMS(250); }, "1000", plus(kMsPrefix, "play movie from 1250"), false},
    {"forwardBySeconds", [](MovieModule& m) { m.forwardBySeconds(10); }, "2000",
     plus(kMsPrefix, "play movie from 12000"), false},
    {"rewindBySeconds", [](MovieModule& m) { m.rewindBySeconds(1); }, "500", plus(kMsPrefix, "play movie from -500"),
     false},
    {"rewindByFrames", [](MovieModule& m) { m.rewindByFrames(5); }, "100", plus(kFramesPrefix, "play movie from 95"),
     false},
    {"forwardByFrames", [](MovieModule& m) { m.forwardByFrames(5); }, "100",
     plus(kFramesPrefix, "play movie from 105"), false},
    {"rewindBySecondsProductOverflows", [](MovieModule& m) { m.rewindBySeconds(3000000); }, "1000", kMsPrefix, true},
    {"forwardBySecondsSumOverflows", [](MovieModule& m) { m.forwardBySeconds(2147483); }, "1000", kMsPrefix, true},
    {"forwardByMSSumOverflows", [](MovieModule& m) { m.forwardByMS(1); }, "2147483647", kMsPrefix, true},
    {"rewindByFramesDifferenceOverflows", [](MovieModule& m) { m.rewindByFrames(INT_MAX); }, "-2", kFramesPrefix,
     true},
    {"positionReplyOverflows", [](MovieModule& m) { m.forwardByMS(1); }, "1e12", kMsPrefix, true},
};

INSTANTIATE_TEST_SUITE_P(Table, MovieMoves, ::testing::ValuesIn(kMoveCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Mode is read once; "playing" plays from seconds*1000. Otherwise it is read again, and only
// "paused" seeks. When the multiplication overflows (±3000000*1000), the unmultiplied value is
// sent instead. The argument is never changed and nothing throws.
TEST(MovieSetPosition, PlaysFromWhilePlayingSeeksOtherwiseAndFallsBackToTheUnmultipliedValue) {
  struct Case {
    std::int32_t second;
    Strings modes;
    Strings expected;
  };
  const std::vector<Case> cases{
      {5, {"playing"}, {"status movie mode", "play movie from 5000"}},
      {5, {"paused", "paused"}, {"status movie mode", "status movie mode", "seek movie to 5000"}},
      {5, {"stopped", "playing"}, {"status movie mode", "status movie mode"}},
      {3000000, {"paused", "paused"}, {"status movie mode", "status movie mode", "seek movie to 3000000"}},
      {-3000000, {"playing"}, {"status movie mode", "play movie from -3000000"}},
      {-5, {"playing"}, {"status movie mode", "play movie from -5000"}},
  };
  for (const Case& c : cases) {
    RecordingMci mci;
    MovieModule movie(mci);
    for (const std::string& mode : c.modes) mci.reply(mode);
    std::int32_t second = c.second;
    EXPECT_NO_THROW(movie.setPositionTo(second));
    EXPECT_EQ(second, c.second);
    EXPECT_EQ(mci.commands(), c.expected) << c.second;
  }
}

TEST(MovieSetPosition, SameVariableTwiceSendsTheSamePositionAndErrorIsTheLastSend) {
  RecordingMci mci;
  MovieModule movie(mci);
  const std::int32_t second = 5;
  // The status query takes "playing" with code 0 and the play takes 33, so Error comes from the
  // play.
  mci.reply("playing");
  mci.script(33);
  movie.setPositionTo(second);
  EXPECT_EQ(movie.Error, 33);
  mci.reply("playing");
  movie.setPositionTo(second);
  EXPECT_EQ(mci.commands(), (Strings{"status movie mode", "play movie from 5000", "status movie mode",
                                     "play movie from 5000"}));
  // Nothing sent after the queries: Error is the code of the last query.
  mci.reply("paused");
  // The second mode query answers "playing" with code 21. That is not paused, so no seek is sent
  // and Error keeps 21.
  mci.script(21, std::string("playing"));
  movie.setPositionTo(second);
  EXPECT_EQ(movie.Error, 21);
}

// A two-second wait must take between 1.5 and 2.5 s of real time and still let the queued timer
// fire. It sends nothing to the service.
TEST(MovieTimeOut, WaitsAboutTheGivenSecondsWhileEventsRun) {
  RecordingMci mci;
  MovieModule movie(mci);
  bool timerRan = false;
  QTimer::singleShot(100, [&] { timerRan = true; });
  QElapsedTimer elapsed;
  elapsed.start();
  movie.timeOut(2);
  const qint64 ms = elapsed.elapsed();
  EXPECT_GE(ms, 1500);
  EXPECT_LE(ms, 2500);
  EXPECT_TRUE(timerRan);
  EXPECT_TRUE(mci.calls.empty());
}

TEST(MovieTimeOut, NegativeOrNanDurationReturnsAtOnce) {
  RecordingMci mci;
  int reads = 0;
  // The third constructor argument replaces the clock, in seconds since midnight. A negative or
  // NaN duration reads it twice and returns, so two calls make 4 reads.
  MovieModule movie(mci, {}, [&] {
    ++reads;
    return 1000.0;
  });
  movie.timeOut(-1);
  movie.timeOut(std::nan(""));
  EXPECT_EQ(reads, 4);
}

TEST(MovieTimeOut, AWaitAcrossMidnightEnds) {
  RecordingMci mci;
  // A fake clock that runs 50 ms per reading and restarts at midnight.
  double now = 86399.3;
  int reads = 0;
  MovieModule movie(mci, {}, [&] {
    ++reads;
    const double value = now;
    now += 0.05;
    if (now >= 86400.0) now -= 86400.0;
    return value;
  });
  movie.timeOut(1.5);
  EXPECT_LT(reads, 100);
  EXPECT_GE(reads, 20);
}

TEST(MovieTimeOut, WaitsOfADayOrMoreEndAfterTheirTime) {
  struct Case {
    double duration;
    double startClock;  // seconds since midnight at the call
  };
  // A fake clock that runs an hour per reading and restarts at midnight.
  const Case cases[] = {{86400, 0.0}, {86400, 43200.0}, {90000, 80000.0}, {3 * 86400 + 0.5, 86399.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.duration);
    SCOPED_TRACE(c.startClock);
    RecordingMci mci;
    double now = c.startClock;
    long long passed = 0;  // seconds the fake clock has run
    MovieModule movie(mci, {}, [&] {
      const double value = now;
      now += 3600.0;
      passed += 3600;
      if (now >= 86400.0) now -= 86400.0;
      return value;
    });
    movie.timeOut(c.duration);
    // From the first reading to the last the clock ran one hour less than
    // it had run in all.
    const double waited = static_cast<double>(passed - 3600);
    EXPECT_GE(waited, c.duration);
    EXPECT_LT(waited, c.duration + 3600.0);
  }
}

TEST(MovieTimeOut, AnEndlessWaitReturnsAtOnce) {
  RecordingMci mci;
  int reads = 0;
  MovieModule movie(mci, {}, [&] {
    ++reads;
    return 1000.0 + reads;
  });
  // An infinite duration reads the clock twice and returns instead of waiting forever.
  movie.timeOut(std::numeric_limits<double>::infinity());
  EXPECT_EQ(reads, 2);
}

}  // namespace
}  // namespace melvora
