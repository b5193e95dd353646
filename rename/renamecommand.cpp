#include "rename/renamecommand.h"

namespace melvora::rename {

namespace {

QString notRenamed(const QString& fileName, const QString& reason) {
  return QStringLiteral("\"%1\" was not renamed: %2.").arg(fileName, reason);
}

}  // namespace

RenameOutcome pressRename(RenameFields& fields, const QString& selectedEntryName, IMediaPlayer& player,
                          IFileRenamer& renamer) {
  player.close();

  const RenamePlan plan = planPress(fields, selectedEntryName);
  fields.replaceName = plan.replaceName;
  fields.numberText = plan.numberText;

  RenameOutcome outcome;
  if (fields.fileName.isEmpty()) return outcome;
  outcome.attempted = true;
  if (!plan.problem.isEmpty()) {
    outcome.message = notRenamed(fields.fileName, plan.problem);
    return outcome;
  }
  const RenameResult result = renamer.rename(plan.oldPath, plan.newPath);
  outcome.renamed = result.ok();
  if (!result.ok()) outcome.message = notRenamed(fields.fileName, result.reason);
  return outcome;
}

}  // namespace melvora::rename
