// The reference of startup_vs_bare_qt: a bare Qt main window of the size
// given (width height), shown at once, nothing else.
#include <QApplication>
#include <QMainWindow>

#include <cstdlib>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  if (argc >= 3) window.setFixedSize(std::atoi(argv[1]), std::atoi(argv[2]));
  window.show();
  return QApplication::exec();
}
