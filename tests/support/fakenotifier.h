// Records the messages the program would show on the desktop.
#pragma once

#include "platform/notifier.h"

#include <QList>
#include <QPair>

namespace melvora::test {

class FakeNotifier final : public INotifier {
 public:
  QList<QPair<QString, QString>> messages;  // (summary, body)
  void notify(const QString& summary, const QString& body) override { messages.append({summary, body}); }
};

}  // namespace melvora::test
