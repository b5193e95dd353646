// The About box: title, version, description, contact line and donation
// logo, and a button that starts the desktop's system-information program.
//
// The main window keeps one instance and opens it modally (exec), centred on
// the main window; Form_Load runs at every opening. OK, Enter and Esc close
// it; starting the system-information program leaves it open. The registry,
// program start and message box come in through seams.
#pragma once

#include "platform/dialogs.h"
#include "platform/process.h"
#include "platform/registry.h"

#include <QColor>
#include <QDialog>
#include <QPixmap>
#include <QPoint>
#include <QWidget>

#include <array>

class QLabel;
class QPushButton;

namespace melvora {

// A separator made of line elements, each a horizontal or vertical run of
// `width` pixels below/right of the line from `from` to `to`, in the
// coordinates of the window that holds it.
class LineControl final : public QWidget {
 public:
  struct Element {
    QPoint from;
    QPoint to;
    QColor colour;
    int width = 1;
  };

  LineControl(std::array<Element, 2> elements, QWidget* parent);
  const Element& element(int index) const { return elements_.at(static_cast<std::size_t>(index)); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::array<Element, 2> elements_;
};

class frmAbout : public QDialog {
  Q_OBJECT

 public:
  frmAbout(IDialogs& dialogs, IRegistry& registry, IProcessServices& processes, QWidget* parent = nullptr);
  ~frmAbout() override;

  // Handlers.
  void Form_Load();
  void cmdOK_Click();
  void cmdSysInfo_Click();

  // Starts the system-information program or shows that it is unavailable.
  void StartSysInfo();
  // Reads one registry value; see readKeyValue in about/sysinfo.h.
  bool GetKeyValue(HKEY KeyRoot, const QString& KeyName, const QString& SubKeyRef, QString& KeyVal);

  QLabel* picIcon = nullptr;
  QLabel* lblTitle = nullptr;
  QLabel* lblVersion = nullptr;
  QLabel* lblDescription = nullptr;
  QLabel* Image1 = nullptr;
  QLabel* Label1 = nullptr;
  LineControl* Line1 = nullptr;
  QLabel* lblDisclaimer = nullptr;
  QPushButton* cmdOK = nullptr;
  QPushButton* cmdSysInfo = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  IDialogs& dialogs_;
  IRegistry& registry_;
  IProcessServices& processes_;
};

// The 200 x 50 donation logo shown in Image1: our own drawing.
QPixmap donationLogo();

}  // namespace melvora
