/*
 * Maps result codes to fixed English messages and copies replies and messages into buffers owned
 * by the caller. writeReply is all-or-nothing: it either writes the whole reply or nothing.
 * writeText cuts the text to fit. writeErrorText combines errorText with writeText and also writes
 * a generic line for codes it does not know.
 */
#include "movie/mcierrors.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace melvora::mci {

// Any 32-bit value is cast to Result. Values outside the enumerators match no case and fall
// through to the empty view, which writeErrorText treats as an unknown code.
std::string_view errorText(std::uint32_t value) {
  switch (static_cast<Result>(value)) {
    case Result::Success: return "The command was carried out.";
    case Result::EmptyCommand: return "The command text is empty.";
    case Result::UnknownCommand: return "The command is not recognised.";
    case Result::UnknownKeyword: return "A word in the command is not a keyword this command understands.";
    case Result::MissingParameter: return "The command lacks a parameter it needs.";
    case Result::DuplicateParameter: return "The command names the same keyword twice.";
    case Result::ConflictingParameters: return "The command holds keywords that cannot be used together.";
    case Result::BadInteger: return "A value in the command is not a whole number.";
    case Result::BadQuotes: return "A quoted text in the command is not closed, or other characters follow it.";
    case Result::OutOfRange: return "A value in the command is out of range for the device.";
    case Result::DeviceNotOpen: return "The device named in the command is not open.";
    case Result::AliasInUse: return "The alias is already used by an open device.";
    case Result::BadAlias: return "The alias is a reserved device name.";
    case Result::UnsupportedDeviceType: return "The device type is not supported.";
    case Result::NoCdDrive: return "There is no CD audio drive on this computer.";
    case Result::FileNotFound: return "The file cannot be found.";
    case Result::CannotPlayFile: return "The file cannot be played: it is not a media file the device can read.";
    case Result::WindowNotFound: return "The parent window handle does not name a window of this program.";
    case Result::UnsupportedFunction: return "The device cannot carry out this command.";
    case Result::NoFrameRate: return "The media has no video frame rate, so frames cannot be used.";
    case Result::ReplyTooLong: return "The reply does not fit into the return buffer.";
    case Result::EngineFailure: return "The media engine could not be started.";
  }
  return {};
}

// One byte is kept for the NUL, so a buffer of length 8 holds at most 7 reply bytes; an 8-byte
// reply gives ReplyTooLong. A null buffer or a zero length counts as no reply asked for and gives
// Success.
std::uint32_t writeReply(std::string_view reply, char* buffer, std::uint32_t length) {
  if (buffer == nullptr || length == 0) return code(Result::Success);
  if (reply.size() >= length) return code(Result::ReplyTooLong);
  std::memcpy(buffer, reply.data(), reply.size());
  buffer[reply.size()] = '\0';
  return code(Result::Success);
}

// Sizes are counted in bytes, not characters. With length 5, "abcdefg" becomes "abcd" followed by
// a NUL.
bool writeText(std::string_view text, char* buffer, std::uint32_t length) {
  if (buffer == nullptr || length == 0) return false;
  const std::size_t n = std::min<std::size_t>(text.size(), length - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return true;
}

// For an unknown code it still returns false after writing the generic line, so callers can tell
// the two cases apart.
bool writeErrorText(std::uint32_t value, char* buffer, std::uint32_t length) {
  const std::string_view known = errorText(value);
  if (!known.empty()) return writeText(known, buffer, length);
  writeText("Unknown media command error " + std::to_string(value) + ".", buffer, length);
  return false;
}

}  // namespace melvora::mci
