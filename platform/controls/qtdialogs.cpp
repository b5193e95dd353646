/*
 * Maps the IDialogs calls onto modal Qt boxes parented to the active window; for message boxes an
 * empty title falls back to the application title.
 */
#include "platform/controls/qtdialogs.h"

#include "common/appinfo.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>

namespace melvora {

namespace {

QMessageBox::Icon toQt(IDialogs::Icon icon) {
  switch (icon) {
    case IDialogs::Icon::Information: return QMessageBox::Information;
    case IDialogs::Icon::Warning: return QMessageBox::Warning;
    case IDialogs::Icon::Critical: return QMessageBox::Critical;
    case IDialogs::Icon::Question: return QMessageBox::Question;
    case IDialogs::Icon::None: break;
  }
  // None, and any value not listed above, shows no icon.
  return QMessageBox::NoIcon;
}

QString titleOrApp(const QString& title) { return title.isEmpty() ? appTitle() : title; }

}  // namespace

QString QtDialogs::inputBox(const QString& prompt, const QString& title) {
  bool ok = false;
  // The title is used as given here, with no fallback to the application title.
  QString answer = QInputDialog::getText(QApplication::activeWindow(), title, prompt, QLineEdit::Normal,
                                         QString(), &ok);
  // Cancel gives an empty string, the same as an empty entry.
  return ok ? answer : QString();
}

void QtDialogs::messageBox(const QString& text, Icon icon, const QString& title) {
  QMessageBox box(toQt(icon), titleOrApp(title), text, QMessageBox::Ok, QApplication::activeWindow());
  box.exec();
}

bool QtDialogs::askYesNo(const QString& text, const QString& title, bool yesByDefault) {
  QMessageBox box(QMessageBox::Question, titleOrApp(title), text, QMessageBox::Yes | QMessageBox::No,
                  QApplication::activeWindow());
  // Enter picks the default button; any answer other than Yes returns false.
  box.setDefaultButton(yesByDefault ? QMessageBox::Yes : QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

}  // namespace melvora
