// The Break Music window: the folder of music, its volume, the fade times,
// Shuffle and on/off. Every change takes effect at once and is kept in the
// settings file; the line under the folder tells what the folder holds.
#pragma once

#include "breakmusic/breakmusicdirector.h"

#include <QWidget>

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace melvora {

class IDialogs;

class BreakMusicWindow final : public QWidget {
  Q_OBJECT

 public:
  struct Parts {
    BreakMusicDirector& director;
    IDialogs& dialogs;
    QString settingsFile;  // empty: the choices are not kept
    QString placeFile;     // the windows' places; empty: kept for this run only
  };

  explicit BreakMusicWindow(const Parts& parts, QWidget* parent = nullptr);

  void showWindow();

  QLineEdit* folderText = nullptr;
  QPushButton* chooseFolderButton = nullptr;
  QPushButton* noFolderButton = nullptr;
  QLabel* statusLabel = nullptr;
  QCheckBox* onCheck = nullptr;
  QSlider* volumeSlider = nullptr;
  QDoubleSpinBox* fadeInBox = nullptr;
  QDoubleSpinBox* fadeOutBox = nullptr;
  QCheckBox* shuffleCheck = nullptr;

  void ChooseFolder_Click();
  void NoFolder_Click();

 private:
  // Reads the controls into the settings, keeps them and hands them on.
  void apply();
  void showSettings();
  void showStatus();

  Parts parts_;
  bool showing_ = false;
};

}  // namespace melvora
