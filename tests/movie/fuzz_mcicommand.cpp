// libFuzzer target: any byte string through the command parser and the
// reply/error buffer writers must neither crash nor trip a sanitizer.
#include "movie/mcicommand.h"
#include "movie/mcierrors.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const melvora::mci::ParseResult parsed = melvora::mci::parseCommand(text);
  // Touch what a handler would read.
  for (const melvora::mci::Clause& clause : parsed.command.clauses)
    for (const melvora::mci::Value& value : clause.values) (void)(value.word.size() + value.number.value_or(0));
  char buffer[16];
  melvora::mci::writeErrorText(parsed.error, buffer, size % sizeof buffer);
  melvora::mci::writeReply(text.substr(0, size % 32), buffer, static_cast<std::uint32_t>(size % sizeof buffer));
  return 0;
}
