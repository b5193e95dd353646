// Result codes of the media command-string service and their messages.
#pragma once

#include <cstdint>
#include <string_view>

namespace melvora::mci {

enum class Result : std::uint32_t {
  Success = 0,
  EmptyCommand = 1,
  UnknownCommand,
  UnknownKeyword,
  MissingParameter,
  DuplicateParameter,
  ConflictingParameters,
  BadInteger,
  BadQuotes,
  OutOfRange,
  DeviceNotOpen,
  AliasInUse,
  BadAlias,
  UnsupportedDeviceType,
  NoCdDrive,
  FileNotFound,
  CannotPlayFile,
  WindowNotFound,
  UnsupportedFunction,
  NoFrameRate,
  ReplyTooLong,
  EngineFailure,
};

constexpr std::uint32_t code(Result result) { return static_cast<std::uint32_t>(result); }

// The message of a code, or an empty view for a code that has none.
std::string_view errorText(std::uint32_t code);

// Copies `reply` with its NUL into the buffer when it fits; returns the
// result code for the caller to pass on (Success when nothing was asked
// for, ReplyTooLong when it does not fit, leaving the buffer untouched).
std::uint32_t writeReply(std::string_view reply, char* buffer, std::uint32_t length);

// Writes `text` NUL-terminated, cut to fit `length`; false with no room.
bool writeText(std::string_view text, char* buffer, std::uint32_t length);

// mciGetErrorStringA for every implementation: the message of `code`, or
// a generic line naming the code (and false) for an unknown one.
bool writeErrorText(std::uint32_t code, char* buffer, std::uint32_t length);

}  // namespace melvora::mci
