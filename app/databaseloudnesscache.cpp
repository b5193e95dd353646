/*
 * Serves loudness measures from the history database, keyed by path, size and modification time,
 * so that a file changed since it was measured finds no entry. Each call opens the database before
 * using it. With no database, find always misses and store does nothing.
 */
#include "app/databaseloudnesscache.h"

#include "history/database.h"

#include <algorithm>

namespace melvora {

DatabaseLoudnessCache::DatabaseLoudnessCache(std::shared_ptr<history::Database> database)
    : database_(std::move(database)) {}

std::optional<LoudnessMeasure> DatabaseLoudnessCache::find(const LoudnessKey& key) {
  if (!database_) return std::nullopt;
  database_->open();
  const std::optional<history::LoudnessRecord> record = database_->findLoudness(key.path, key.size, key.mtimeNs);
  if (!record) return std::nullopt;
  LoudnessMeasure measure;
  // Stored readings are raised to the floors on the way out, so a value below kLoudnessFloorLufs
  // comes back as the floor.
  measure.integratedLufs = std::max(record->integratedLufs, kLoudnessFloorLufs);
  measure.truePeakDbtp = std::max(record->truePeakDbtp, kTruePeakFloorDbtp);
  return measure;
}

void DatabaseLoudnessCache::store(const LoudnessKey& key, const LoudnessMeasure& measure) {
  if (!database_) return;
  database_->open();
  database_->storeLoudness(key.path, key.size, key.mtimeNs, measure.integratedLufs, measure.truePeakDbtp);
}

}  // namespace melvora
