/*
 * Builds the Break Music window, fills its controls from the director's settings and hands each
 * change back: a control change runs apply(), which saves the settings file and passes the
 * settings to the director, while the folder buttons change only the folder. The status line is
 * redrawn from the director's state after every change and whenever the director signals tracks
 * read, a change in playability or a missing folder. showing_ is held true while showSettings()
 * writes into the controls, so their change signals do not run apply() in turn.
 */
#include "breakmusic/breakmusicwindow.h"

#include "common/pathcodec.h"
#include "common/textrules.h"
#include "platform/dialogs.h"
#include "widgets/placement.h"

#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QKeySequence>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <QVBoxLayout>

namespace melvora {

namespace {

QDoubleSpinBox* fadeBox(QWidget* parent) {
  auto* box = new QDoubleSpinBox(parent);
  // The same range as clamped(), so a value chosen here is never changed when the settings are
  // loaded again.
  box->setRange(BreakMusicSettings::kMinFadeSeconds, BreakMusicSettings::kMaxFadeSeconds);
  box->setSingleStep(0.25);
  box->setDecimals(2);
  box->setSuffix(QStringLiteral(" s"));
  return box;
}

}  // namespace

BreakMusicWindow::BreakMusicWindow(const Parts& parts, QWidget* parent) : QWidget(parent), parts_(parts) {
  setWindowTitle(QStringLiteral("Break Music"));
  folderText = new QLineEdit(this);
  folderText->setReadOnly(true);
  folderText->setPlaceholderText(QStringLiteral("No folder: no break music"));
  chooseFolderButton = new QPushButton(QStringLiteral("Choose Folder..."), this);
  noFolderButton = new QPushButton(QStringLiteral("No Folder"), this);
  statusLabel = new QLabel(this);
  statusLabel->setWordWrap(true);
  onCheck = new QCheckBox(QStringLiteral("Play break music between songs"), this);
  volumeSlider = new QSlider(Qt::Horizontal, this);
  volumeSlider->setRange(0, 100);
  fadeInBox = fadeBox(this);
  fadeOutBox = fadeBox(this);
  shuffleCheck = new QCheckBox(QStringLiteral("Shuffle"), this);

  auto* folderRow = new QHBoxLayout;
  folderRow->addWidget(folderText, 1);
  folderRow->addWidget(chooseFolderButton);
  folderRow->addWidget(noFolderButton);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Volume:"), volumeSlider);
  form->addRow(QStringLiteral("Fade in:"), fadeInBox);
  form->addRow(QStringLiteral("Fade out:"), fadeOutBox);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Folder of music (its subfolders too):"), this));
  layout->addLayout(folderRow);
  layout->addWidget(statusLabel);
  layout->addWidget(onCheck);
  layout->addLayout(form);
  layout->addWidget(shuffleCheck);
  layout->addStretch(1);
  resize(460, sizeHint().height());
  // Keeps where the window sits in parts_.placeFile under the name "breakMusic".
  new WindowPlace(*this, parts_.placeFile, QStringLiteral("breakMusic"));

  // The controls are filled before the connections below exist, so their first values cannot run
  // apply().
  showSettings();
  showStatus();
  connect(chooseFolderButton, &QPushButton::clicked, this, &BreakMusicWindow::ChooseFolder_Click);
  connect(noFolderButton, &QPushButton::clicked, this, &BreakMusicWindow::NoFolder_Click);
  connect(onCheck, &QCheckBox::toggled, this, &BreakMusicWindow::apply);
  connect(shuffleCheck, &QCheckBox::toggled, this, &BreakMusicWindow::apply);
  connect(volumeSlider, &QSlider::valueChanged, this, &BreakMusicWindow::apply);
  connect(fadeInBox, &QDoubleSpinBox::valueChanged, this, &BreakMusicWindow::apply);
  connect(fadeOutBox, &QDoubleSpinBox::valueChanged, this, &BreakMusicWindow::apply);
  connect(&parts_.director, &BreakMusicDirector::tracksRead, this, &BreakMusicWindow::showStatus);
  connect(&parts_.director, &BreakMusicDirector::playableChanged, this, &BreakMusicWindow::showStatus);
  connect(&parts_.director, &BreakMusicDirector::folderMissingChanged, this, &BreakMusicWindow::showStatus);
  // Escape closes the window, whichever control has the focus.
  auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &QWidget::close);
  close->setContext(Qt::WindowShortcut);
}

void BreakMusicWindow::showWindow() { bringToFront(*this); }

// Each setChecked or setValue here may emit the signal that calls apply(); with showing_ set,
// apply() returns at once instead of saving and resending the settings just read.
void BreakMusicWindow::showSettings() {
  showing_ = true;
  const BreakMusicSettings& settings = parts_.director.settings();
  folderText->setText(displayPath(settings.folder));
  onCheck->setChecked(settings.on);
  volumeSlider->setValue(settings.volume);
  fadeInBox->setValue(settings.fadeInSeconds);
  fadeOutBox->setValue(settings.fadeOutSeconds);
  shuffleCheck->setChecked(settings.shuffle);
  // No Folder is offered only when there is a folder to clear.
  noFolderButton->setEnabled(!settings.folder.isEmpty());
  showing_ = false;
}

// The checks run in order and the first that holds wins: no folder, reading, missing, no tracks,
// none playable, then the track count; so a folder being read shows "Reading" even while it is
// also marked missing.
void BreakMusicWindow::showStatus() {
  const BreakMusicDirector& director = parts_.director;
  if (director.settings().folder.isEmpty())
    statusLabel->setText(QStringLiteral("Choose a folder to play music between songs."));
  else if (director.isReading())
    statusLabel->setText(QStringLiteral("Reading the folder..."));
  else if (director.folderIsMissing())
    statusLabel->setText(QStringLiteral("This folder cannot be found (renamed, removed or its drive unplugged): "
                                        "the music plays again as soon as it is back."));
  else if (director.tracks().isEmpty())
    statusLabel->setText(QStringLiteral("No music found in this folder: nothing will play."));
  else if (director.noneCouldPlay())
    statusLabel->setText(QStringLiteral("None of the %1 in this folder would play: nothing will play.")
                             .arg(countText(director.tracks().size(), u"track", u"tracks")));
  else
    statusLabel->setText(countText(director.tracks().size(), u"track", u"tracks"));
}

// Starts from the director's current settings so the folder, which no control here edits, stays as
// it is; the file is written before the director is handed the settings.
void BreakMusicWindow::apply() {
  if (showing_) return;
  BreakMusicSettings settings = parts_.director.settings();
  settings.on = onCheck->isChecked();
  settings.volume = volumeSlider->value();
  settings.fadeInSeconds = fadeInBox->value();
  settings.fadeOutSeconds = fadeOutBox->value();
  settings.shuffle = shuffleCheck->isChecked();
  settings.save(parts_.settingsFile);
  parts_.director.setSettings(settings);
  showStatus();
}

// A cancelled dialog gives an empty name and changes nothing. When the cleaned path equals the
// current folder, readFolderAgain() reads it as a new one, so music added or mended since is
// found; otherwise the new folder goes in through setSettings().
void BreakMusicWindow::ChooseFolder_Click() {
  const QString current = parts_.director.settings().folder;
  const QString chosen = parts_.dialogs.folderName(QStringLiteral("Folder of Break Music"),
                                                   current.isEmpty() ? QDir::homePath() : current);
  if (chosen.isEmpty()) return;
  BreakMusicSettings settings = parts_.director.settings();
  // cleanPath drops a trailing separator and "." or ".." parts, so "/music/" and "/music" compare
  // equal to the current folder.
  settings.folder = QDir::cleanPath(chosen);
  settings.save(parts_.settingsFile);
  if (settings.folder == current)
    parts_.director.readFolderAgain();
  else
    parts_.director.setSettings(settings);
  showSettings();
  showStatus();
}

// Clears only the folder; volume, fades, Shuffle and on/off are kept for when a folder is chosen
// again.
void BreakMusicWindow::NoFolder_Click() {
  BreakMusicSettings settings = parts_.director.settings();
  settings.folder.clear();
  settings.save(parts_.settingsFile);
  parts_.director.setSettings(settings);
  showSettings();
  showStatus();
}

}  // namespace melvora
