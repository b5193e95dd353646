// The media command-string service: a command text goes in, a 32-bit result
// code (0 = success) and an optional reply text come out, and every result
// code has a message text. Texts are 8-bit, UTF-8 being our code page.
//
// Buffer rules shared by every implementation (see writeReply /
// writeErrorText in mcierrors.h):
//  - a reply is written with its terminating NUL, only when it fits into
//    returnLength bytes; nothing is written with a null buffer or length 0;
//  - a reply that does not fit writes nothing and gives ReplyTooLong;
//  - the callback window is accepted and never notified.
#pragma once

#include <cstdint>

namespace melvora {

class IMciService {
 public:
  virtual ~IMciService() = default;

  virtual std::uint32_t mciSendStringA(const char* command, char* returnBuffer, std::uint32_t returnLength,
                                       std::intptr_t callbackWindow) = 0;
  // Writes the message text of `code`, NUL-terminated and cut to `length`;
  // false for a code that has no message (or no room at all).
  virtual bool mciGetErrorStringA(std::uint32_t code, char* buffer, std::uint32_t length) = 0;
};

}  // namespace melvora
