// The program's database as the loudness scanner's cache: a song measured
// once is not measured again on a later night while its file is unchanged.
//
// Threads: called on the scanner's worker; the database guards itself.
#pragma once

#include "loudness/loudnesscache.h"

#include <memory>

namespace melvora {

namespace history {
class Database;
}  // namespace history

class DatabaseLoudnessCache final : public ILoudnessCache {
 public:
  explicit DatabaseLoudnessCache(std::shared_ptr<history::Database> database);

  std::optional<LoudnessMeasure> find(const LoudnessKey& key) override;
  void store(const LoudnessKey& key, const LoudnessMeasure& measure) override;

 private:
  std::shared_ptr<history::Database> database_;
};

}  // namespace melvora
