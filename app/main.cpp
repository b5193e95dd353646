// Start-up: the main window, with the real player window and the real
// modal boxes behind its seams.
#include "app/form1.h"
#include "platform/controls/qtdialogs.h"
#include "player/playerhost.h"

#include <QApplication>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  melvora::PlayerHost playerHost;
  melvora::QtDialogs dialogs;
  melvora::Form1 form(playerHost, dialogs);
  form.show();
  return QApplication::exec();
}
