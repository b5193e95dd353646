#include "rename/renamecommand.h"

#include "common/pathcodec.h"
#include "songfile/songsource.h"

namespace melvora::rename {

namespace {

QString notRenamed(const QString& fileName, const QString& reason) {
  return QStringLiteral("\"%1\" was not renamed: %2.").arg(displayPath(fileName), reason);
}

QString lastPart(const QString& path) { return path.mid(path.lastIndexOf(u'/') + 1); }

// The other half's new name: the new name with the other half's own
// extension (both are three letters; the new name ends in the renamed
// half's).
QString partnerNewPath(const QString& newPath, const QString& partnerPath) {
  const std::optional<QString> extension = keptExtensionOf(lastPart(partnerPath));
  return newPath.chopped(3) + extension.value_or(QString());
}

}  // namespace

RenameOutcome pressRename(RenameFields& fields, const ListSelection& selection, IMediaPlayer& player,
                          IFileRenamer& renamer) {
  // Fields left over from a file that is no longer selected would rename a
  // file the user no longer looks at.
  const bool named = !selection.entryName.isEmpty() && fields.fileName == selection.entryName &&
                     fields.folderText == selection.folderText;
  RenameOutcome outcome;
  if (!named && selection.pastLastEntry) {
    outcome.endOfFolder = true;
    outcome.message = QStringLiteral("The end of the folder was reached: there is no file left to rename.");
    return outcome;
  }

  const RenamePlan plan = planPress(fields, named ? selection.entryName : QString());
  fields.replaceName = plan.replaceName;
  fields.numberText = plan.numberText;

  if (!named) {
    outcome.startOver = true;
    return outcome;
  }
  outcome.attempted = true;
  if (!plan.problem.isEmpty()) {
    outcome.message = notRenamed(fields.fileName, plan.problem);
    return outcome;
  }
  const std::optional<QByteArray> partnerBytes = pairPartnerOf(pathToBytes(plan.oldPath));
  const QString partner = partnerBytes ? pathFromBytes(*partnerBytes) : QString();
  if (const QString loaded = player.currentURL();
      !loaded.isEmpty() && (isSameFile(loaded, plan.oldPath) || (partnerBytes && isSameFile(loaded, partner))))
    player.close();
  const RenameResult result = renamer.rename(plan.oldPath, plan.newPath);
  if (!result.ok()) {
    outcome.message = notRenamed(fields.fileName, result.reason);
    return outcome;
  }
  if (!partnerBytes) {
    outcome.renamed = true;
    return outcome;
  }
  const QString partnerTo = partnerNewPath(plan.newPath, partner);
  const RenameResult second = renamer.rename(partner, partnerTo);
  if (second.ok()) {
    outcome.renamed = true;
    outcome.partnerNewName = lastPart(partnerTo);
    return outcome;
  }
  const QString why = QStringLiteral("its other half \"%1\" could not be renamed (%2)")
                          .arg(displayPath(lastPart(partner)), second.reason);
  if (renamer.rename(plan.newPath, plan.oldPath).ok()) {
    outcome.message = notRenamed(fields.fileName, why);
    return outcome;
  }
  // Neither the second rename nor the undoing of the first: say exactly
  // where each half stands.
  outcome.renamed = true;
  outcome.message = QStringLiteral("\"%1\" was renamed \"%2\", but %3, and the first name could not be given back.")
                        .arg(displayPath(fields.fileName), displayPath(lastPart(plan.newPath)), why);
  return outcome;
}

}  // namespace melvora::rename
