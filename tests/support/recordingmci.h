// Recording stand-in for the media command-string service: keeps every
// text, buffer pointer, length and callback value it was given, and
// answers from a script (result code and an optional reply written into
// the caller's buffer with its NUL, cut to the length given).
#pragma once

#include "movie/mciservice.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace melvora::test {

class RecordingMci final : public IMciService {
 public:
  struct Call {
    std::string command;
    const char* buffer = nullptr;
    std::string bufferOnEntry;  // up to the length passed (or the NUL for length 0)
    std::uint32_t length = 0;
    std::intptr_t callback = 0;
  };
  struct Answer {
    std::uint32_t code = 0;
    std::optional<std::string> reply;  // written only when set
  };
  struct ErrorCall {
    std::uint32_t code = 0;
    std::uint32_t length = 0;
  };

  std::vector<Call> calls;
  std::vector<ErrorCall> errorCalls;
  std::string errorMessage = "Scripted failure.";

  // Answers for the next calls, in order; once used up every call gets
  // code 0 and no reply.
  void script(std::uint32_t code, std::optional<std::string> reply = std::nullopt) {
    answers_.push_back(Answer{code, std::move(reply)});
  }
  void reply(std::string text) { script(0, std::move(text)); }

  std::vector<std::string> commands() const {
    std::vector<std::string> out;
    for (const Call& call : calls) out.push_back(call.command);
    return out;
  }

  std::uint32_t mciSendStringA(const char* command, char* returnBuffer, std::uint32_t returnLength,
                               std::intptr_t callbackWindow) override {
    Call call{command ? command : "", returnBuffer, {}, returnLength, callbackWindow};
    if (returnBuffer != nullptr)
      call.bufferOnEntry = returnLength > 0 ? std::string(returnBuffer, returnLength) : std::string(returnBuffer);
    calls.push_back(std::move(call));
    if (answers_.empty()) return 0;
    Answer answer = std::move(answers_.front());
    answers_.pop_front();
    if (answer.reply && returnBuffer != nullptr && returnLength > 0) {
      const std::size_t n = std::min<std::size_t>(answer.reply->size(), returnLength - 1);
      std::memcpy(returnBuffer, answer.reply->data(), n);
      returnBuffer[n] = '\0';
    }
    return answer.code;
  }

  bool mciGetErrorStringA(std::uint32_t code, char* buffer, std::uint32_t length) override {
    errorCalls.push_back(ErrorCall{code, length});
    if (buffer == nullptr || length == 0) return false;
    const std::size_t n = std::min<std::size_t>(errorMessage.size(), length - 1);
    std::memcpy(buffer, errorMessage.data(), n);
    buffer[n] = '\0';
    return true;
  }

 private:
  std::deque<Answer> answers_;
};

}  // namespace melvora::test
