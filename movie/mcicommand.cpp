/*
 * Turns a command text into a Command by splitting it into tokens, looking the first token up in
 * the verb table and taking the second token as the device. After that, at each token it picks the
 * longest clause phrase the verb allows and reads that clause's typed arguments. All of the
 * grammar lives in the constant tables, so parseCommand runs the same path for every verb:
 * tokenize, then matchPhrase and readValue in turn, then the verb's item rule once all tokens are
 * used. Errors come back as codes from mcierrors.h. Apart from the final item checks, the first
 * failure stops parsing and leaves the Command holding what was read up to that point.
 */
#include "movie/mcicommand.h"

#include <array>
#include <charconv>
#include <span>

namespace melvora::mci {

namespace {

// Integer needs a number. Word must be one of the rule's words. WordOrInteger tries the words
// first and then a number. Name takes the token as written, quoted or not, and keeps its case.
enum class ArgKind { Integer, Word, WordOrInteger, Name };

// The allowed words are used only by Word and WordOrInteger; Integer and Name leave the span
// empty.
struct ArgRule {
  ArgKind kind;
  std::span<const std::string_view> words{};
};

// argCount says how many of the four args slots are read, in order; the rest stay default. Clauses
// with item set are counted for the verb's ItemRule.
struct ClauseRule {
  std::string_view phrase;  // keywords separated by single blanks
  Key key;
  std::array<ArgRule, 4> args{};
  std::size_t argCount = 0;
  bool item = false;  // one of the verb's mutually exclusive items
};

// parseCommand uses this only to decide whether an unquoted "all" is accepted as the device, which
// only DeviceOrAll allows.
enum class DeviceRule { Element, Device, DeviceOrAll };
// ExactlyOne counts the clauses marked item. AtLeastOneClause asks for any clause other than wait.
enum class ItemRule { None, ExactlyOne, AtLeastOneClause };

struct VerbRule {
  std::string_view name;
  Verb verb;
  DeviceRule device;
  std::span<const ClauseRule> clauses;
  ItemRule items;
};

// These lists are compared with lower-cased, unquoted tokens, so every entry must be lower case.
constexpr std::array<std::string_view, 3> kTimeFormats{"ms", "milliseconds", "frames"};
constexpr std::array<std::string_view, 3> kChannels{"all", "left", "right"};
constexpr std::array<std::string_view, 2> kOnOff{"on", "off"};
constexpr std::array<std::string_view, 2> kDoor{"open", "closed"};
constexpr std::array<std::string_view, 3> kStyles{"child", "popup", "overlapped"};
constexpr std::array<std::string_view, 2> kSeekTargets{"start", "end"};
constexpr std::array<std::string_view, 5> kWindowStates{"minimized", "hide", "show", "restore", "maximized"};

constexpr ArgRule kInt{ArgKind::Integer};
constexpr ArgRule kName{ArgKind::Name};

// These build clause rules with no argument (flag) or with one argument (with); rules with more
// arguments are written out in full, as audio and window at are.
constexpr ClauseRule flag(std::string_view phrase, Key key, bool item = false) {
  return ClauseRule{phrase, key, {}, 0, item};
}
constexpr ClauseRule with(std::string_view phrase, Key key, ArgRule arg, bool item = false) {
  return ClauseRule{phrase, key, {arg}, 1, item};
}

// Every verb's clause list starts with this rule, so "wait" may follow any device.
constexpr ClauseRule kWait = flag("wait", Key::Wait);

// style accepts a listed word or a plain number, e.g. "style child" or "style 13".
const std::array kOpenClauses{
    kWait,
    with("type", Key::Type, kName),
    with("alias", Key::Alias, kName),
    with("parent", Key::Parent, kInt),
    with("style", Key::Style, ArgRule{ArgKind::WordOrInteger, kStyles}),
    flag("shareable", Key::Shareable),
};
const std::array kWaitOnly{kWait};
const std::array kPlayClauses{kWait, with("from", Key::From, kInt), flag("fullscreen", Key::Fullscreen)};
// The to clause is the single item of seek and takes start, end or a position number.
const std::array kSeekClauses{kWait, with("to", Key::To, ArgRule{ArgKind::WordOrInteger, kSeekTargets}, true)};
const std::array kStepClauses{kWait, with("by", Key::By, kInt), flag("reverse", Key::Reverse)};
// time format is a two-word phrase. audio reads two words in order, channel then on/off, as in
// "audio left off".
const std::array kSetClauses{
    kWait,
    with("time format", Key::TimeFormat, ArgRule{ArgKind::Word, kTimeFormats}),
    with("speed", Key::Speed, kInt),
    ClauseRule{"audio", Key::Audio, {ArgRule{ArgKind::Word, kChannels}, ArgRule{ArgKind::Word, kOnOff}}, 2, false},
    with("video", Key::Video, ArgRule{ArgKind::Word, kOnOff}),
    with("door", Key::Door, ArgRule{ArgKind::Word, kDoor}),
};
const std::array kSetAudioClauses{
    kWait,
    with("volume to", Key::Volume, kInt, true),
    with("left volume to", Key::LeftVolume, kInt, true),
    with("right volume to", Key::RightVolume, kInt, true),
};
// Every status query is an item, so exactly one is allowed. A phrase only matches from its first
// word, so "nominal frame rate" and "frame rate" never compete at the same token.
const std::array kStatusClauses{
    kWait,
    flag("mode", Key::Mode, true),
    flag("length", Key::Length, true),
    flag("position", Key::Position, true),
    flag("ready", Key::Ready, true),
    flag("volume", Key::Volume, true),
    flag("left volume", Key::LeftVolume, true),
    flag("right volume", Key::RightVolume, true),
    flag("speed", Key::Speed, true),
    flag("frame rate", Key::FrameRate, true),
    flag("nominal frame rate", Key::NominalFrameRate, true),
    flag("time format", Key::TimeFormat, true),
    flag("audio", Key::Audio, true),
    flag("video", Key::Video, true),
    flag("bitsperpel", Key::BitsPerPel, true),
    flag("monitor input", Key::MonitorInput, true),
    flag("monitor output", Key::MonitorOutput, true),
};
const std::array kInfoClauses{kWait, flag("product", Key::Product, true), flag("version", Key::Version, true)};
// max is not an item, so "where movie destination max" counts a single item.
const std::array kWhereClauses{kWait, flag("source", Key::Source, true), flag("destination", Key::Destination, true),
                               flag("max", Key::Max)};
// Both put forms are items. Because the longest match wins, "window at 10 20 320 240" is read as
// WindowAt with four integers, not as the window flag followed by stray words.
const std::array kPutClauses{
    kWait,
    ClauseRule{"window at", Key::WindowAt, {kInt, kInt, kInt, kInt}, 4, true},
    flag("window", Key::WindowDefault, true),
};
const std::array kWindowClauses{kWait, with("state", Key::State, ArgRule{ArgKind::Word, kWindowStates}, true)};

// The lookup walks the whole table without stopping, so the last entry with a given name would
// win.
const std::array<VerbRule, 15> kVerbs{{
    {"open", Verb::Open, DeviceRule::Element, kOpenClauses, ItemRule::None},
    {"close", Verb::Close, DeviceRule::DeviceOrAll, kWaitOnly, ItemRule::None},
    {"play", Verb::Play, DeviceRule::Device, kPlayClauses, ItemRule::None},
    {"stop", Verb::Stop, DeviceRule::DeviceOrAll, kWaitOnly, ItemRule::None},
    {"pause", Verb::Pause, DeviceRule::DeviceOrAll, kWaitOnly, ItemRule::None},
    {"resume", Verb::Resume, DeviceRule::DeviceOrAll, kWaitOnly, ItemRule::None},
    {"seek", Verb::Seek, DeviceRule::Device, kSeekClauses, ItemRule::ExactlyOne},
    {"step", Verb::Step, DeviceRule::Device, kStepClauses, ItemRule::None},
    {"set", Verb::Set, DeviceRule::DeviceOrAll, kSetClauses, ItemRule::AtLeastOneClause},
    {"setaudio", Verb::SetAudio, DeviceRule::Device, kSetAudioClauses, ItemRule::ExactlyOne},
    {"status", Verb::Status, DeviceRule::Device, kStatusClauses, ItemRule::ExactlyOne},
    {"info", Verb::Info, DeviceRule::Device, kInfoClauses, ItemRule::ExactlyOne},
    {"where", Verb::Where, DeviceRule::Device, kWhereClauses, ItemRule::ExactlyOne},
    {"put", Verb::Put, DeviceRule::Device, kPutClauses, ItemRule::ExactlyOne},
    {"window", Verb::Window, DeviceRule::Device, kWindowClauses, ItemRule::ExactlyOne},
}};

// A quoted token never matches a verb, keyword, word-list entry or "all". So a quoted "all" is an
// ordinary device name.
struct Token {
  std::string text;
  bool quoted = false;
};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Appends to tokens; on BadQuotes the tokens read so far stay in the vector. Example: `open "a
// b.mpg" alias movie` gives open, a b.mpg (quoted), alias, movie. Empty quotes give an empty
// quoted token.
std::uint32_t tokenize(std::string_view text, std::vector<Token>& tokens) {
  std::size_t i = 0;
  while (true) {
    while (i < text.size() && isBlank(text[i])) ++i;
    if (i == text.size()) return code(Result::Success);
    Token token;
    if (text[i] == '"') {
      const std::size_t close = text.find('"', i + 1);
      if (close == std::string_view::npos) return code(Result::BadQuotes);
      token.text = std::string(text.substr(i + 1, close - i - 1));
      token.quoted = true;
      i = close + 1;
      // A closing quote must be followed by a blank or the end, so `"a"b` is rejected.
      if (i < text.size() && !isBlank(text[i])) return code(Result::BadQuotes);
    } else {
      const std::size_t start = i;
      while (i < text.size() && !isBlank(text[i])) {
        // A quote inside an unquoted token, as in `x"y`, is rejected instead of opening a new
        // token.
        if (text[i] == '"') return code(Result::BadQuotes);
        ++i;
      }
      token.text = std::string(text.substr(start, i - start));
    }
    tokens.push_back(std::move(token));
  }
}

// One leading plus sign is removed because std::from_chars does not accept one; a second one is
// rejected. Non-digits, trailing characters and values outside 32 bits all give nullopt. Examples:
// "+12" gives 12, while "++1" and "12a" give nothing.
std::optional<std::int32_t> parseInteger(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  std::int32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Has the same shape as parseInteger but no range limit, so readValue can tell "99999999999"
// (OutOfRange) from "abc".
bool isIntegerLike(std::string_view text) {
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// How many tokens from `at` the phrase covers (0 if it does not match).
std::size_t matchPhrase(std::string_view phrase, const std::vector<Token>& tokens, std::size_t at) {
  std::size_t count = 0;
  while (!phrase.empty()) {
    const std::size_t space = phrase.find(' ');
    const std::string_view word = phrase.substr(0, space);
    if (at + count >= tokens.size() || tokens[at + count].quoted || lowerAscii(tokens[at + count].text) != word)
      return 0;
    ++count;
    phrase = space == std::string_view::npos ? std::string_view() : phrase.substr(space + 1);
  }
  return count;
}

// For word lists, the lower-cased form is stored, so "Child" is saved as "child". A Name keeps the
// token exactly as written.
std::uint32_t readValue(const ArgRule& spec, const Token& token, Value& value) {
  const std::string lower = lowerAscii(token.text);
  if (spec.kind == ArgKind::Name) {
    value.word = token.text;
    return code(Result::Success);
  }
  if (spec.kind == ArgKind::Word || spec.kind == ArgKind::WordOrInteger) {
    for (std::string_view word : spec.words)
      if (!token.quoted && lower == word) {
        value.word = lower;
        return code(Result::Success);
      }
    if (spec.kind == ArgKind::Word) return code(Result::UnknownKeyword);
  }
  // Quoting is checked only against the word lists, so a quoted number such as "5000" is still
  // read as a number.
  value.number = parseInteger(token.text);
  if (value.number) return code(Result::Success);
  // A number that does not fit is a range problem, anything else is not a number.
  return isIntegerLike(token.text) ? code(Result::OutOfRange)
                                   : (spec.kind == ArgKind::Integer ? code(Result::BadInteger)
                                                                    : code(Result::UnknownKeyword));
}

}  // namespace

// Only the bytes A to Z change, so the bytes of UTF-8 multi-byte characters pass through
// unchanged.
std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Returns the first clause with the key. parseCommand rejects repeated keys, so there is at most
// one.
const Clause* Command::find(Key key) const {
  for (const Clause& clause : clauses)
    if (clause.key == key) return &clause;
  return nullptr;
}

// Returns null when the clause is missing or index is past its values. Flags carry no values, so
// value(Key::Wait) is null even when wait is present.
const Value* Command::value(Key key, std::size_t index) const {
  const Clause* clause = find(key);
  if (clause == nullptr || index >= clause->values.size()) return nullptr;
  return &clause->values[index];
}

ParseResult parseCommand(std::string_view text) {
  ParseResult result;
  std::vector<Token> tokens;
  result.error = tokenize(text, tokens);
  if (result.error != code(Result::Success)) return result;
  if (tokens.empty()) {
    result.error = code(Result::EmptyCommand);
    return result;
  }

  const VerbRule* verb = nullptr;
  // A quoted first token never names a verb, so `"play" movie` gives UnknownCommand.
  const std::string verbName = lowerAscii(tokens[0].text);
  for (const VerbRule& spec : kVerbs)
    if (!tokens[0].quoted && spec.name == verbName) verb = &spec;
  if (verb == nullptr) {
    result.error = code(Result::UnknownCommand);
    return result;
  }
  Command& command = result.command;
  command.verb = verb->verb;

  // The verb is already stored in the command when a missing device is reported.
  if (tokens.size() < 2) {
    result.error = code(Result::MissingParameter);
    return result;
  }
  command.device = tokens[1].text;
  // Any case of an unquoted "all" counts and is stored as lower-case "all". A quoted "ALL" keeps
  // its text and is an ordinary device.
  command.deviceIsAll = !tokens[1].quoted && lowerAscii(tokens[1].text) == "all";
  if (command.deviceIsAll) {
    command.device = "all";
    // For example, "play all" gives UnsupportedFunction, while "stop all" is accepted.
    if (verb->device != DeviceRule::DeviceOrAll) {
      result.error = code(Result::UnsupportedFunction);
      return result;
    }
  }

  std::size_t at = 2;
  std::size_t items = 0;
  while (at < tokens.size()) {
    // The longest phrase wins, so "nominal frame rate" is not read as
    // "nominal" + "frame rate", nor "window at" as "window".
    const ClauseRule* best = nullptr;
    std::size_t bestLength = 0;
    // The comparison is strict, so on a tie the earlier rule in the table is kept.
    for (const ClauseRule& spec : verb->clauses) {
      const std::size_t length = matchPhrase(spec.phrase, tokens, at);
      if (length > bestLength) {
        best = &spec;
        bestLength = length;
      }
    }
    // This also catches a value with no keyword before it, as in "play movie 5000".
    if (best == nullptr) {
      result.error = code(Result::UnknownKeyword);
      return result;
    }
    // Repeats are detected by key, so "status movie mode mode" gives DuplicateParameter.
    if (command.has(best->key)) {
      result.error = code(Result::DuplicateParameter);
      return result;
    }
    // The phrase's tokens are used up first, then each argument takes exactly one token. "play
    // movie from" runs out and gives MissingParameter.
    at += bestLength;
    Clause clause{best->key, {}};
    for (std::size_t a = 0; a < best->argCount; ++a) {
      if (at >= tokens.size()) {
        result.error = code(Result::MissingParameter);
        return result;
      }
      Value value;
      result.error = readValue(best->args[a], tokens[at], value);
      if (result.error != code(Result::Success)) return result;
      clause.values.push_back(std::move(value));
      ++at;
    }
    if (best->item) ++items;
    command.clauses.push_back(std::move(clause));
  }

  // Example: "status movie" has no item and gives MissingParameter, while "status movie mode
  // length" has two and gives ConflictingParameters. These checks overwrite a Success error only
  // after the clause loop has finished.
  if (verb->items == ItemRule::ExactlyOne && items != 1)
    result.error = items == 0 ? code(Result::MissingParameter) : code(Result::ConflictingParameters);
  // Wait alone does not count, so both "set movie" and "set movie wait" give MissingParameter.
  if (verb->items == ItemRule::AtLeastOneClause && command.clauses.size() == (command.has(Key::Wait) ? 1u : 0u))
    result.error = code(Result::MissingParameter);
  return result;
}

}  // namespace melvora::mci
