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

void installMessageBoxFailureReporter() { MovieModule::setDefaultFailureReporter(messageBoxFailureReporter()); }

namespace {
// A program that links the box wants it as the default.
const bool installedAtStart = (installMessageBoxFailureReporter(), true);
}  // namespace

}  // namespace melvora
