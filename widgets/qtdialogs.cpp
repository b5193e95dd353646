/*
 * Implements the IDialogs boxes with Qt's standard dialogs, each parented to whatever window is
 * active and each running the prepare hook first. The message box and the yes/no box share
 * setMessage, which shows the text as plain text, cuts over-wide words with elideLongWords and
 * keeps the whole text in the details.
 */
#include "widgets/qtdialogs.h"

#include "common/appinfo.h"

#include <QApplication>
#include <QFontMetrics>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace melvora {

namespace {

// Icon::None, and any value the switch does not list, ends as NoIcon.
QMessageBox::Icon toQt(IDialogs::Icon icon) {
  switch (icon) {
    case IDialogs::Icon::Information: return QMessageBox::Information;
    case IDialogs::Icon::Warning: return QMessageBox::Warning;
    case IDialogs::Icon::Critical: return QMessageBox::Critical;
    case IDialogs::Icon::Question: return QMessageBox::Question;
    case IDialogs::Icon::None: break;
  }
  return QMessageBox::NoIcon;
}

QString titleOrApp(const QString& title) { return title.isEmpty() ? appTitle() : title; }

// Names in messages are shown as they are, never read as markup.
void setMessage(QMessageBox& box, const QString& text) {
  box.setTextFormat(Qt::PlainText);
  // A path without blanks that measures more than 440 px in the box's font is cut in the middle;
  // shorter words pass unchanged.
  const QString shown = elideLongWords(text, QFontMetrics(box.font()), kMessageWordWidth);
  box.setText(shown);
  // Details are set only when something was cut, so a short message gets no details button.
  if (shown != text) box.setDetailedText(text);
}

}  // namespace

QString elideLongWords(const QString& text, const QFontMetrics& metrics, int maxWidth) {
  QString out;
  out.reserve(text.size());
  qsizetype start = 0;
  // Each pass takes one longest run of all-blank or all-non-blank characters: "open C:\dir\file
  // now" gives "open", " ", the path, " ", "now". Only non-blank runs are measured, so blanks and
  // line breaks pass as they are; empty text gives an empty result.
  while (start < text.size()) {
    qsizetype end = start;
    const bool blank = text.at(start).isSpace();
    while (end < text.size() && text.at(end).isSpace() == blank) ++end;
    const QString run = text.mid(start, end - start);
    if (!blank && metrics.horizontalAdvance(run) > maxWidth)
      out += metrics.elidedText(run, Qt::ElideMiddle, maxWidth);
    else
      out += run;
    start = end;
  }
  return out;
}

QString QtDialogs::saveFileName(const QString& title, const QString& suggested, const QString& filter) {
  prepare();
  return QFileDialog::getSaveFileName(QApplication::activeWindow(), title, suggested, filter);
}

QString QtDialogs::folderName(const QString& title, const QString& start) {
  prepare();
  return QFileDialog::getExistingDirectory(QApplication::activeWindow(), title, start);
}

QString QtDialogs::inputBox(const QString& prompt, const QString& title) {
  prepare();
  bool ok = false;
  QString answer = QInputDialog::getText(QApplication::activeWindow(), title, prompt, QLineEdit::Normal,
                                         QString(), &ok);
  // A cancelled box and an empty answer both come back as an empty string.
  return ok ? answer : QString();
}

void QtDialogs::messageBox(const QString& text, Icon icon, const QString& title) {
  prepare();
  QMessageBox box(toQt(icon), titleOrApp(title), QString(), QMessageBox::Ok, QApplication::activeWindow());
  setMessage(box, text);
  box.exec();
}

bool QtDialogs::askYesNo(const QString& text, const QString& title, bool yesByDefault) {
  prepare();
  QMessageBox box(QMessageBox::Question, titleOrApp(title), QString(), QMessageBox::Yes | QMessageBox::No,
                  QApplication::activeWindow());
  setMessage(box, text);
  box.setDefaultButton(yesByDefault ? QMessageBox::Yes : QMessageBox::No);
  // Any result other than Yes, such as closing the box, counts as no.
  return box.exec() == QMessageBox::Yes;
}

}  // namespace melvora
