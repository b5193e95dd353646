#include "rename/renamecommand.h"

#include "common/pathcodec.h"

namespace melvora::rename {

namespace {

QString notRenamed(const QString& fileName, const QString& reason) {
  return QStringLiteral("\"%1\" was not renamed: %2.").arg(displayPath(fileName), reason);
}

}  // namespace

RenameOutcome pressRename(RenameFields& fields, const ListSelection& selection, IMediaPlayer& player,
                          IFileRenamer& renamer) {
  // Fields left over from a file that is no longer selected would rename a
  // file the user no longer looks at.
  const bool named = !selection.entryName.isEmpty() && fields.fileName == selection.entryName &&
                     fields.folderText == selection.folderText;

  const RenamePlan plan = planPress(fields, named ? selection.entryName : QString());
  fields.replaceName = plan.replaceName;
  fields.numberText = plan.numberText;

  RenameOutcome outcome;
  if (!named) {
    outcome.startOver = true;
    return outcome;
  }
  outcome.attempted = true;
  if (!plan.problem.isEmpty()) {
    outcome.message = notRenamed(fields.fileName, plan.problem);
    return outcome;
  }
  if (const QString loaded = player.currentURL(); !loaded.isEmpty() && isSameFile(loaded, plan.oldPath))
    player.close();
  const RenameResult result = renamer.rename(plan.oldPath, plan.newPath);
  outcome.renamed = result.ok();
  if (!result.ok()) outcome.message = notRenamed(fields.fileName, result.reason);
  return outcome;
}

}  // namespace melvora::rename
