// Parser of the media command texts. Commands are data: a table of verbs,
// each with the clauses (keyword phrases and their typed values) it
// accepts, so tokenising, matching and errors are the same for every verb.
//
// Grammar (keywords case-insensitive, blanks are spaces, tabs, CR, LF):
//   command  := verb device clause*
//   device   := name | "all" (close, set, stop, pause, resume) ;
//               for open: the element, usually a quoted file name
//   name     := token | '"' any-but-quote '"'   (a quote must be followed
//               by a blank or the end)
//   clause   := phrase value*      e.g. "from 5000", "time format ms",
//               "audio left off", "window at 10 20 320 240", "wait"
//   integer  := ['-' | '+'] digit+  within 32 bits
// Each clause may appear once. Status, info, where and window take exactly
// one item (status: mode, length, position, ...). The parser does no
// device work: an unknown verb, keyword or malformed value is reported
// before anything happens.
#pragma once

#include "movie/mcierrors.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace melvora::mci {

enum class Verb { Open, Close, Play, Stop, Pause, Resume, Seek, Step, Set, SetAudio, Status, Info, Where, Put, Window };

enum class Key {
  Wait,
  // open
  Type, Alias, Parent, Style, Shareable,
  // play, seek, step
  From, Fullscreen, To, By, Reverse,
  // set
  TimeFormat, Speed, Audio, Video, Door,
  // setaudio (with a value) and status (as an item)
  Volume, LeftVolume, RightVolume,
  // status items
  Mode, Length, Position, Ready, FrameRate, NominalFrameRate, BitsPerPel, MonitorInput, MonitorOutput,
  // info items
  Product, Version,
  // where items
  Source, Destination, Max,
  // put
  WindowAt, WindowDefault,
  // window
  State,
};

// One value of a clause: a keyword from the clause's word list (lower
// case), a name as written, or a number.
struct Value {
  std::string word;
  std::optional<std::int32_t> number;
};

struct Clause {
  Key key;
  std::vector<Value> values;
};

struct Command {
  Verb verb = Verb::Open;
  std::string device;       // as written (quotes removed); "all" in lower case
  bool deviceIsAll = false;
  std::vector<Clause> clauses;

  const Clause* find(Key key) const;
  bool has(Key key) const { return find(key) != nullptr; }
  // The first value of a clause, if the command holds it.
  const Value* value(Key key, std::size_t index = 0) const;
};

struct ParseResult {
  std::uint32_t error = code(Result::Success);
  Command command;
};

ParseResult parseCommand(std::string_view text);

// Lower-case ASCII copy, for case-insensitive names.
std::string lowerAscii(std::string_view text);

}  // namespace melvora::mci
