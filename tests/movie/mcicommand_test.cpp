// The command parser: what it accepts, what it refuses, and with which code.
#include "movie/mcicommand.h"
#include "movie/mcierrors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace melvora::mci {
namespace {

// These texts match the ones the MovieModule command table expects to be sent, with the same
// trailing blank after "style child" and a mixed-case line. If any of them fails to parse, a text
// the module emits is one the parser rejects.
TEST(MciParse, EveryTextTheMovieClassSendsParses) {
  const std::vector<std::string> texts{
      "close movie", "open \"/media/My Song.mpg\" type mpegvideo alias movie",
      "open \"/a b.mpg\" type mpegvideo alias movie parent 1234 style child ", "close all", "play movie",
      "stop movie", "pause movie", "resume movie", "play movie fullscreen", "window movie state minimized",
      "window movie state hide", "window movie state show", "window movie state restore", "set all video off",
      "set all video on", "set cdaudio door open", "set cdaudio door closed", "status movie bitsperpel",
      "status movie monitor input", "status movie monitor output", "status movie audio", "info movie product",
      "info movie version", "where movie destination max", "where movie source", "status movie video",
      "status movie time format", "status movie mode", "status movie nominal frame rate wait",
      "status movie frame rate", "status movie speed", "set movie time format frames", "status movie length",
      "set movie time format ms", "status movie position wait", "set movie time format frames wait",
      "status movie position", "status movie volume", "status movie left volume", "status movie right volume",
      "set movie audio all off", "set movie audio all on", "set movie audio left off", "set movie audio right off",
      "set movie audio left on", "set movie audio right on", "status movie ready", "put movie window at 10 20 320 240",
      "put movie window", "seek movie to start", "seek movie to 5000", "play movie from -300", "step movie by -1",
      "set movie speed 2000", "setaudio movie volume to 800", "setaudio movie left volume to 0",
      "setaudio movie right volume to 1000", "PLAY Movie FROM 12"};
  // Streaming the text into the expectation names the failing command in the report, since the
  // loop gives no other clue.
  for (const std::string& text : texts) EXPECT_EQ(parseCommand(text).error, 0u) << text;
}

TEST(MciParse, ClausesCarryTypedValues) {
  // The quoted device keeps its inner blank but loses its quotes. The alias keeps its case
  // ("Movie"), and parent takes a signed number (-7).
  const ParseResult open = parseCommand("open \"/my dir/a.mpg\" type mpegvideo alias Movie parent -7 style popup");
  ASSERT_EQ(open.error, 0u);
  EXPECT_EQ(open.command.verb, Verb::Open);
  EXPECT_EQ(open.command.device, "/my dir/a.mpg");
  EXPECT_EQ(open.command.value(Key::Alias)->word, "Movie");
  EXPECT_EQ(*open.command.value(Key::Parent)->number, -7);
  EXPECT_EQ(open.command.value(Key::Style)->word, "popup");

  // "nominal frame rate" must come out as one key and must not also set FrameRate. The trailing
  // "wait" becomes its own key beside it.
  const ParseResult status = parseCommand("status movie nominal frame rate wait");
  ASSERT_EQ(status.error, 0u);
  EXPECT_TRUE(status.command.has(Key::NominalFrameRate));
  EXPECT_FALSE(status.command.has(Key::FrameRate));
  EXPECT_TRUE(status.command.has(Key::Wait));

  // "window at" takes exactly four numbers, and negatives are allowed. A bare "window" is a
  // different key, WindowDefault, so the two must never both be set.
  const ParseResult put = parseCommand("put movie window at 10 -20 320 240");
  ASSERT_EQ(put.error, 0u);
  const Clause* at = put.command.find(Key::WindowAt);
  ASSERT_NE(at, nullptr);
  ASSERT_EQ(at->values.size(), 4u);
  EXPECT_EQ(*at->values[1].number, -20);
  EXPECT_FALSE(put.command.has(Key::WindowDefault));

  // An audio clause carries two word values in order: the channel first, then on or off.
  const ParseResult audio = parseCommand("set movie audio left off");
  ASSERT_EQ(audio.error, 0u);
  EXPECT_EQ(audio.command.find(Key::Audio)->values[0].word, "left");
  EXPECT_EQ(audio.command.find(Key::Audio)->values[1].word, "off");

  // Keyword values are lowercased, so "START" is stored as "start". Such a value carries no
  // number, so a handler must test number before using it.
  const ParseResult seek = parseCommand("seek movie to START");
  ASSERT_EQ(seek.error, 0u);
  EXPECT_EQ(seek.command.value(Key::To)->word, "start");
  EXPECT_FALSE(seek.command.value(Key::To)->number.has_value());

  // An unquoted all, in any case, marks the device as all. Quoting it makes it an ordinary device
  // name.
  const ParseResult all = parseCommand("close ALL");
  EXPECT_TRUE(all.command.deviceIsAll);
  EXPECT_FALSE(parseCommand("close \"all\"").command.deviceIsAll);
}

TEST(MciParse, RefusalsNameTheirReason) {
  // Each refusal is paired with the Result it must produce, and code() turns that Result into the
  // numeric error. "2147483648" is one past the int32 maximum, so it gives OutOfRange rather than
  // BadInteger. A quoted verb counts as unknown, so quotes stop keyword matching. "wait" alone
  // satisfies no setting, so "set movie wait" is still missing a parameter.
  const std::vector<std::pair<std::string, Result>> cases{
      {"", Result::EmptyCommand},
      {"   \t ", Result::EmptyCommand},
      {"dance movie", Result::UnknownCommand},
      {"\"play\" movie", Result::UnknownCommand},
      {"play", Result::MissingParameter},
      {"play movie backwards", Result::UnknownKeyword},
      {"play movie from", Result::MissingParameter},
      {"play movie from 12x", Result::BadInteger},
      {"play movie from 1.5", Result::BadInteger},
      {"play movie from 2147483648", Result::OutOfRange},
      {"play movie from -2147483649", Result::OutOfRange},
      {"play movie from 1 from 2", Result::DuplicateParameter},
      {"status movie", Result::MissingParameter},
      {"status movie mode length", Result::ConflictingParameters},
      {"status movie colour", Result::UnknownKeyword},
      {"set movie", Result::MissingParameter},
      {"set movie wait", Result::MissingParameter},
      {"set movie time format seconds", Result::UnknownKeyword},
      {"set movie audio middle off", Result::UnknownKeyword},
      {"set movie audio left", Result::MissingParameter},
      {"window movie state sideways", Result::UnknownKeyword},
      {"seek movie to middle", Result::UnknownKeyword},
      {"seek movie", Result::MissingParameter},
      {"put movie window at 1 2 3", Result::MissingParameter},
      {"open \"/a.mpg", Result::BadQuotes},
      {"open \"\"/a.mpg\"\" type mpegvideo alias movie", Result::BadQuotes},
      {"open /a\"b.mpg", Result::BadQuotes},
      {"status all mode", Result::UnsupportedFunction},
      {"open x parent abc", Result::BadInteger},
      {"open x style sideways", Result::UnknownKeyword},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parseCommand(text).error, code(expected)) << text;
}

TEST(MciErrors, EveryCodeHasAMessageAndBuffersAreHonoured) {
  // Every code from 0 up to EngineFailure must have text, so a new Result added inside that range
  // needs a message.
  for (std::uint32_t c = 0; c <= code(Result::EngineFailure); ++c) EXPECT_FALSE(errorText(c).empty()) << c;
  char buffer[8];
  // Truncation still counts as success: 7 characters plus a NUL fill the 8-byte buffer. An unknown
  // code returns false, and so does a buffer with no room.
  EXPECT_TRUE(writeErrorText(code(Result::FileNotFound), buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "The fil");
  EXPECT_FALSE(writeErrorText(999999, buffer, sizeof buffer));
  EXPECT_FALSE(writeErrorText(0, buffer, 0));

  // The buffer is prefilled with 'x' to show that a NUL is actually written. "abcd" needs 5 bytes
  // in a 4-byte buffer, so it is reported as too long but still leaves the truncated "abc". A null
  // buffer of length 0 is not an error.
  char reply[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(writeReply("abc", reply, 4), 0u);
  EXPECT_STREQ(reply, "abc");
  EXPECT_EQ(writeReply("abcd", reply, 4), code(Result::ReplyTooLong));
  EXPECT_STREQ(reply, "abc");
  EXPECT_EQ(writeReply("abcd", nullptr, 0), 0u);
}

}  // namespace
}  // namespace melvora::mci
