// Answers the program's modal boxes from a script and records what was shown.
#pragma once

#include "platform/dialogs.h"

#include <QStringList>

#include <deque>
#include <vector>

namespace melvora::test {

// Each box records its arguments first and only then takes its answer from the front of its queue,
// so a test scripts the answers in advance and afterwards checks what was shown or asked, in
// order.
class FakeDialogs final : public IDialogs {
 public:
  struct Shown {
    QString text;
    Icon icon;
    QString title;
  };
  struct Asked {
    QString prompt;
    QString title;
  };

  std::deque<QString> inputAnswers;  // "" when empty (as Cancel)
  std::deque<bool> yesNoAnswers;     // false (No) when empty
  // Filled on every inputBox call, even after inputAnswers has run out.
  std::vector<Asked> inputsAsked;
  std::vector<Shown> messages;
  // These three lists run side by side: entry i of each belongs to the i-th askYesNo call.
  std::vector<QString> questions;
  std::vector<QString> questionTitles;
  std::vector<bool> questionsYesByDefault;

  QString inputBox(const QString& prompt, const QString& title) override {
    inputsAsked.push_back({prompt, title});
    if (inputAnswers.empty()) return QString();
    QString answer = inputAnswers.front();
    inputAnswers.pop_front();
    return answer;
  }
  void messageBox(const QString& text, Icon icon, const QString& title) override {
    messages.push_back({text, icon, title});
  }
  std::deque<QString> saveAnswers;  // "" (Cancel) when empty
  std::vector<QString> savesAsked;  // the suggested paths
  // Only the suggested path is recorded; the first and third arguments are ignored.
  QString saveFileName(const QString&, const QString& suggested, const QString&) override {
    savesAsked.push_back(suggested);
    if (saveAnswers.empty()) return QString();
    QString answer = saveAnswers.front();
    saveAnswers.pop_front();
    return answer;
  }
  std::deque<QString> folderAnswers;  // "" (Cancel) when empty
  std::vector<QString> foldersAsked;  // the start folders
  // Only the start folder is recorded; the first argument is ignored.
  QString folderName(const QString&, const QString& start) override {
    foldersAsked.push_back(start);
    if (folderAnswers.empty()) return QString();
    QString answer = folderAnswers.front();
    folderAnswers.pop_front();
    return answer;
  }
  // The question is recorded even when no scripted answer is left and No is returned.
  bool askYesNo(const QString& text, const QString& title, bool yesByDefault) override {
    questions.push_back(text);
    questionTitles.push_back(title);
    questionsYesByDefault.push_back(yesByDefault);
    if (yesNoAnswers.empty()) return false;
    bool answer = yesNoAnswers.front();
    yesNoAnswers.pop_front();
    return answer;
  }
};

}  // namespace melvora::test
