/*
 * Returns a reporter that decides on each call: with a QApplication running it blocks in a modal
 * box until OK; otherwise it prints one line to stderr.
 */
#include "widgets/moviefailurebox.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

namespace melvora {

MovieModule::FailureReporter messageBoxFailureReporter() {
  return [](const QString& description) {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
      std::fprintf(stderr, " Error: %s\n", qUtf8Printable(description));
      return;
    }
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral(" Error"), description, QMessageBox::Ok);
    box.exec();
  };
}

}  // namespace melvora
