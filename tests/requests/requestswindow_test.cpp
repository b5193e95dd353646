// The Requests window on a real display with the server on the loopback: a
// phone's request shows within a second and is counted in the title,
// Accept, Reject and Accept All, a full song list told, guests' markup
// shown as text, the cards' PDF, New Night; and 1,000 requests in a burst
// from 50 phones at once while the window's longest stall is measured.
#include "platform/threadpriority.h"
#include "queue/songqueue.h"
#include "requests/requesthost.h"
#include "requests/requestsmodel.h"
#include "requests/requestswindow.h"
#include "requests/tablecards.h"
#include "tests/requests/guestclient.h"
#include "tests/support/fakedialogs.h"
#include "widgets/queuesong.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <QAbstractButton>
#include <QHostAddress>
#include <QItemSelectionModel>
#include <QRegularExpression>
#include <QSet>

#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace melvora::requests {
namespace {

// Checks the predicate and, until it holds, pumps the event loop for up to 5 ms and then waits 2
// ms (qWait also processes events), so queued signals from the server reach the window between
// checks. It returns false once timeoutMs has passed with done() still false, and true at once if
// done() already holds.
bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
  const QDeadlineTimer deadline(timeoutMs);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QTest::qWait(2);
  }
  return true;
}

// Members are constructed in the order they are declared, so the host is built after the folder,
// queue, catalog and dialogs it refers to, and the window after the host. Reordering these fields
// would hand constructors objects that are not yet built.
class RequestsWindowTest : public ::testing::Test {
 protected:
  // Binds to the loopback on port 0, so the system picks a free port. It waits for the board to
  // list all twenty tables before starting, so table(i) has a token for every i from 0 to 19.
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    HostSettings settings;
    settings.address = QStringLiteral("127.0.0.1");
    settings.port = 0;
    settings.tables = QStringLiteral("1-20");
    host.setSettings(settings);
    ASSERT_TRUE(waitUntil([&] { return host.board().tables().size() == 20; }, 5000));
    ASSERT_TRUE(host.start().ok);
    // The port is read after start because with port 0 it is only known once the server has bound.
    port = host.server().port();
    window.showWindow();
  }
  // Zero-based index into the board's tables, giving the path "/t/<token>". For example, table(6)
  // is the table the window shows as "7".
  std::string table(int i) const { return "/t/" + host.board().tables()[std::size_t(i)].token.toStdString(); }
  // Uses the id of the catalog's first search hit for words, so the search must find at least one
  // song. The name goes into the JSON as it is, so callers pass names without a quote or a
  // backslash.
  std::string songBody(const QString& words, const std::string& name = "") const {
    return R"({"song":")" + catalog->id(catalog->search(words, 1).front()).text().toStdString() + R"(","name":")" +
           name + R"("})";
  }

  QTemporaryDir folder;
  queue::SongQueue songs;
  // Held as a shared pointer, so the host's provider lambda returns the same catalog on every
  // call.
  std::shared_ptr<const SongCatalog> catalog = test::guestCatalog(200);
  test::FakeDialogs dialogs;
  RequestHost host{{[this] { return catalog; }, songs, nullptr, folder.filePath(QStringLiteral("requests.conf")),
                    folder.path(), ServerLimits{}, test::httpServerModule()}};
  RequestsWindow window{host, dialogs, QString()};
  quint16 port = 0;
};

// The phone posts from its own thread because the main thread must keep pumping events for the
// server and the window to see the request.
TEST_F(RequestsWindowTest, ARequestShowsAndIsAccepted) {
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Requests"));
  EXPECT_EQ(window.startStopButton->text(), QStringLiteral("&Stop"));
  EXPECT_EQ(window.urlLabel->text(), host.url());

  // Started before the thread, so shownMs covers sending, serving and the window's update
  // together.
  QElapsedTimer sent;
  sent.start();
  std::thread phone([&] { test::ask(port, test::postRequest(port, table(6) + "/request", songBody(QStringLiteral("queen bohem"), "Ann"))); });
  ASSERT_TRUE(waitUntil([&] { return window.model().rowCount() == 1; }, 1000));
  const qint64 shownMs = sent.elapsed();
  // Joined only after the row appears, so the wait above is what measures the delay rather than
  // the join.
  phone.join();
  std::printf("request shown in the window after %lld ms\n", static_cast<long long>(shownMs));
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Requests (1 waiting)"));
  // table(6) is the seventh table on the board, which the model names "7".
  EXPECT_EQ(window.model().data(window.model().index(0, RequestsModel::TableColumn), Qt::DisplayRole).toString(), QStringLiteral("7"));
  EXPECT_EQ(window.model().data(window.model().index(0, RequestsModel::GuestColumn), Qt::DisplayRole).toString(), QStringLiteral("Ann"));
  EXPECT_EQ(window.model().data(window.model().index(0, RequestsModel::SongColumn), Qt::DisplayRole).toString(),
            QStringLiteral("Queen – Bohemian Rhapsody"));

  EXPECT_FALSE(window.acceptButton->isEnabled()) << "nothing selected: nothing to accept";
  EXPECT_FALSE(window.rejectButton->isEnabled());
  window.selectRow(0);
  EXPECT_TRUE(window.acceptButton->isEnabled());
  EXPECT_TRUE(window.rejectButton->isEnabled());
  // With row 0 selected the request moves into the queue. The buttons then go disabled because the
  // selected request is no longer waiting.
  window.Accept_Click();
  ASSERT_EQ(songs.count(), 1);
  EXPECT_FALSE(window.acceptButton->isEnabled()) << "the one selected is no longer waiting";
  EXPECT_EQ(songs.at(0).table, QStringLiteral("7"));
  EXPECT_EQ(songs.at(0).title, QStringLiteral("Queen – Bohemian Rhapsody"));
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Requests"));
  // Accepting it again adds nothing.
  window.Accept_Click();
  // The second click finds nothing waiting in the selection, so the queue still holds one song.
  EXPECT_EQ(songs.count(), 1);
}

// Three tables each ask for the same song. The middle one is rejected and Accept All takes the
// other two.
TEST_F(RequestsWindowTest, RejectAcceptAllAndAFullList) {
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(test::ask(port, test::postRequest(port, table(i) + "/request", songBody(QStringLiteral("halo")))).status, 200);
  ASSERT_TRUE(waitUntil([&] { return window.model().rowCount() == 3; }, 1000));
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Requests (3 waiting)"));
  window.selectRow(1);
  window.Reject_Click();
  // The rejected row stays in the model with its state changed, so row 1 still names it.
  EXPECT_EQ(host.board().request(window.model().at(1).id)->state, RequestState::Rejected);
  // Set up just before Accept All, so it counts only that click's appended signals.
  QSignalSpy appended(&songs, &queue::SongQueue::appended);
  window.AcceptAll_Click();
  EXPECT_EQ(appended.count(), 1) << "the songs join the list as one change: one save, one update";
  ASSERT_EQ(songs.count(), 2);
  // Queue order follows the rows: table 1, then table 3, with table 2 left out as rejected.
  EXPECT_EQ(songs.at(0).table, QStringLiteral("1"));
  EXPECT_EQ(songs.at(1).table, QStringLiteral("3"));
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Requests"));
  // The phone sees what the host decided.
  const std::string status = test::ask(port, test::getRequest(port, table(1) + "/requests")).body;
  EXPECT_NE(status.find("\"rejected\""), std::string::npos);

  queue::QueuedSong filler;
  filler.table = QStringLiteral("1");
  filler.title = QStringLiteral("x");
  filler.path = "/x";
  // Fills the queue to kMaxSongs, leaving no room for any accepted song.
  songs.replaceAll(std::vector<queue::QueuedSong>(queue::kMaxSongs, filler));
  // The server still takes the request with status 200; the full list only shows when the host
  // accepts.
  ASSERT_EQ(test::ask(port, test::postRequest(port, table(4) + "/request", songBody(QStringLiteral("abba")))).status, 200);
  // Four rows: the three earlier ones are still shown, plus this one.
  ASSERT_TRUE(waitUntil([&] { return window.model().rowCount() == 4; }, 1000));
  window.AcceptAll_Click();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text, songListFullMessage());
  // The refused request keeps its Waiting state, so it can be accepted once the list has room.
  EXPECT_EQ(host.board().waitingCount(), 1);  // still there for later
}

TEST_F(RequestsWindowTest, GuestMarkupIsShownAsText) {
  const std::string markup = "<b>Bold</b><img src=x>";
  ASSERT_EQ(test::ask(port, test::postRequest(port, table(0) + "/request", songBody(QStringLiteral("halo"), markup))).status, 200);
  ASSERT_TRUE(waitUntil([&] { return window.model().rowCount() == 1; }, 1000));
  EXPECT_EQ(window.model().data(window.model().index(0, RequestsModel::GuestColumn), Qt::DisplayRole).toString(),
            QString::fromStdString(markup));
  // The title and the status line never carry a guest's text.
  EXPECT_FALSE(window.windowTitle().contains(u'<'));
  // A plain-text label shows tags literally instead of rendering them.
  EXPECT_EQ(window.statusLabel->textFormat(), Qt::PlainText);
}

TEST_F(RequestsWindowTest, CardsAndNewNight) {
  // The fake save dialog hands out this queued path when the window asks for one.
  dialogs.saveAnswers.push_back(folder.filePath(QStringLiteral("cards.pdf")));
  QSignalSpy written(&window, &RequestsWindow::cardsWritten);
  window.PrintCards_Click();
  // The outcome arrives as a signal rather than on return from the click. The spy pumps events
  // while it waits, for up to 20 s.
  ASSERT_TRUE(written.wait(20000));
  EXPECT_TRUE(written.at(0).at(0).toBool());
  QFile pdf(folder.filePath(QStringLiteral("cards.pdf")));
  ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
  const QByteArray bytes = pdf.readAll();
  EXPECT_TRUE(bytes.startsWith("%PDF"));
  // Each page object is matched with a whitespace character after "/Type /Page", which leaves out
  // "/Type /Pages". Twenty tables at four cards a page gives 5.
  EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "), 5);  // 20 cards, 4 a page
  // Each card's code holds its link.
  const auto code = qrCode(host.tableLink(host.board().tables()[0]).toUtf8());
  ASSERT_TRUE(code);
  EXPECT_GE(code->size, 25);

  // A card that cannot be written is told.
  dialogs.saveAnswers.push_back(folder.filePath(QStringLiteral("no/such/folder/cards.pdf")));
  // The folder does not exist, so the second signal carries false and the window shows one
  // message; none was shown before.
  window.PrintCards_Click();
  ASSERT_TRUE(written.wait(20000));
  EXPECT_FALSE(written.at(1).at(0).toBool());
  ASSERT_EQ(dialogs.messages.size(), 1u);

  const QByteArray before = host.board().tables()[0].token;
  // No yes/no answer is queued, so the fake dialog answers No and the tokens stay as they were.
  window.NewNight_Click();  // answered No
  EXPECT_EQ(host.board().tables()[0].token, before);
  dialogs.yesNoAnswers.push_back(true);
  window.NewNight_Click();
  EXPECT_NE(host.board().tables()[0].token, before);
  // Once the night is renewed, the old token's link no longer resolves.
  EXPECT_EQ(test::ask(port, test::getRequest(port, "/t/" + before.toStdString())).status, 404);
}

// The helper reports status 0 when nothing answers, as here once the server has stopped.
TEST_F(RequestsWindowTest, StartAndStopFromTheWindow) {
  window.StartStop_Click();
  EXPECT_FALSE(host.isRunning());
  EXPECT_EQ(window.startStopButton->text(), QStringLiteral("&Start"));
  EXPECT_EQ(test::ask(port, test::getRequest(port, table(0))).status, 0);
  // An address this machine does not hold cannot be bound, so Start fails and the message names
  // the address.
  window.addressBox->setCurrentText(QStringLiteral("192.0.2.1"));  // not this machine's
  window.StartStop_Click();
  EXPECT_FALSE(host.isRunning());
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_TRUE(dialogs.messages[0].text.contains(QStringLiteral("192.0.2.1")));
  window.addressBox->setCurrentText(QStringLiteral("127.0.0.1"));
  window.StartStop_Click();
  EXPECT_TRUE(host.isRunning());
}

// The Start click with the request server's module missing: told in the
// window's message as a busy port is, and the window stays stopped.
TEST(RequestsWindowModule, MissingServerModuleIsTold) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString missing = folder.filePath(QStringLiteral("melvora-httpserver.so"));
  queue::SongQueue songs;
  const auto catalog = test::guestCatalog();
  test::FakeDialogs dialogs;
  RequestHost host{{[&] { return catalog; }, songs, nullptr, QString(), QString(), ServerLimits{}, missing}};
  HostSettings settings;
  settings.address = QStringLiteral("127.0.0.1");
  settings.port = 0;
  host.setSettings(settings);
  RequestsWindow window{host, dialogs, QString()};
  window.showWindow();
  window.StartStop_Click();
  EXPECT_FALSE(host.isRunning());
  EXPECT_EQ(window.startStopButton->text(), QStringLiteral("&Start"));
  ASSERT_EQ(dialogs.messages.size(), 1u);
  const QString text = dialogs.messages[0].text;
  // The message starts with the address and port, and carries the loader's reason after the colon.
  EXPECT_TRUE(text.startsWith(QStringLiteral("The requests cannot be served on 127.0.0.1 port ")));
  EXPECT_TRUE(text.contains(QStringLiteral(": The request server cannot be loaded: "))) << text.toStdString();
  EXPECT_TRUE(text.contains(missing)) << text.toStdString();
}

// 200 walk-ins from 40 phones ask for three songs each: the host's list is
// bounded (the rest told why, as JSON), requests selected are rejected as
// one change, and the host turns every walk-in request down at once, after
// a question, while the tables' stay.
TEST_F(RequestsWindowTest, WalkInFloodIsBoundedAndRejectedAtOnce) {
  // Ticking the box opens walk-ins on the board before any phone joins.
  window.walkInsCheck->setChecked(true);
  ASSERT_TRUE(host.board().walkInsOpen());
  // One table request is sent first, so the host's limit of 200 waiting counts it: 199 walk-ins
  // plus this one.
  ASSERT_EQ(test::ask(port, test::postRequest(port, table(0) + "/request", songBody(QStringLiteral("halo")))).status, 200);
  constexpr int kPhones = 40;
  std::vector<std::vector<std::string>> tokens(kPhones);
  // Atomic counters, because forty phone threads update them at once.
  std::atomic<int> added{0};
  std::atomic<int> full{0};
  std::atomic<int> other{0};
  std::atomic<int> refusedSixth{0};
  std::atomic<bool> done{false};
  std::vector<std::string> songsAsked;
  for (int i = 0; i < 3; ++i) songsAsked.push_back(songBody(QStringLiteral("artist %1").arg(i + 10)));
  // The phones run off the main thread, which keeps pumping events in waitUntil below.
  std::thread flood([&] {
    std::vector<std::thread> phones;
    for (int p = 0; p < kPhones; ++p)
      phones.emplace_back([&, p] {
        const std::string source = "127.0.3." + std::to_string(p + 1);
        // Six joins per phone: five get links and the sixth is expected to be refused with 429.
        for (int i = 0; i < 6; ++i) {
          const test::HttpAnswer joined =
              test::askFrom(source, port, test::postRequest(port, "/walk-in", R"({"name":"G"})"));
          const auto link = joined.body.find("/t/");
          if (joined.status == 200 && link != std::string::npos)
            tokens[std::size_t(p)].push_back(joined.body.substr(link, 35));
          else if (joined.status == 429)
            ++refusedSixth;
        }
        // Five tokens times three songs times 40 phones gives 600 requests in all.
        for (const std::string& token : tokens[std::size_t(p)])
          for (const std::string& body : songsAsked) {
            const test::HttpAnswer answer =
                test::askFrom(source, port, test::postRequest(port, token + "/request", body));
            if (answer.status == 200)
              ++added;
            else if (answer.status == 503 && answer.header("Content-Type").starts_with("application/json") &&
                     answer.body.find("\"error\":\"The host has too many songs waiting") != std::string::npos)
              ++full;
            else
              ++other;
          }
      });
    for (auto& phone : phones) phone.join();
    done = true;
  });
  // Up to four minutes, pumping events so the server keeps answering the phones.
  ASSERT_TRUE(waitUntil([&] { return done.load(); }, 240000));
  flood.join();
  EXPECT_EQ(refusedSixth.load(), kPhones) << "five walk-ins a phone";
  EXPECT_EQ(added.load(), 199);  // with the table's one: 200 in all
  // 600 asked minus 199 added leaves 401 told that the list is full.
  EXPECT_EQ(full.load(), 600 - 199);
  EXPECT_EQ(other.load(), 0);
  // The title changes through events, so the test waits for it instead of reading it at once.
  ASSERT_TRUE(waitUntil([&] { return window.windowTitle() == QStringLiteral("Requests (200 waiting)"); }, 5000))
      << window.windowTitle().toStdString();
  // At 200 waiting, a table's request is turned away as well.
  EXPECT_EQ(test::ask(port, test::postRequest(port, table(1) + "/request", songBody(QStringLiteral("abba")))).status, 503);

  // Ten selected and rejected: one change of the board, not ten.
  const quint64 before = host.board().revision();
  // Rows 190 to 199 across all columns: the last ten requests.
  window.requestsView->selectionModel()->select(
      QItemSelection(window.model().index(190, 0), window.model().index(199, RequestsModel::ColumnCount - 1)),
      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  window.Reject_Click();
  EXPECT_EQ(host.board().revision(), before + 1);
  // 200 − 10 = 190 still waiting.
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Requests (190 waiting)"));

  ASSERT_TRUE(window.rejectWalkInsButton->isEnabled());
  // No answer is queued, so the question is answered No. Its count of 189 is the 190 waiting minus
  // the table's one.
  window.RejectWalkIns_Click();  // answered No
  ASSERT_EQ(dialogs.questions.size(), 1u);
  EXPECT_TRUE(dialogs.questions[0].contains(QStringLiteral("189 walk-in requests")))
      << dialogs.questions[0].toStdString();
  EXPECT_EQ(host.board().waitingCount(), 190);
  dialogs.yesNoAnswers.push_back(true);
  window.RejectWalkIns_Click();
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Requests (1 waiting)"));
  EXPECT_FALSE(window.rejectWalkInsButton->isEnabled());
  // Row 0 is the table's request, which arrived before every walk-in.
  EXPECT_EQ(window.model().at(0).state, RequestState::Waiting);  // the table's
  EXPECT_EQ(window.model().at(1).state, RequestState::Rejected);
  // Asked from phone 0's own source address, with that phone's first token.
  const std::string status = test::askFrom("127.0.3.1", port, test::getRequest(port, tokens[0][0] + "/requests")).body;
  EXPECT_NE(status.find("\"rejected\""), std::string::npos);
  EXPECT_EQ(status.find("\"waiting\""), std::string::npos);
  // Room again for the tables.
  EXPECT_EQ(test::ask(port, test::postRequest(port, table(1) + "/request", songBody(QStringLiteral("abba")))).status, 200);
}

// "0.0.0.0" and "::" are every address of the machine, none a phone can
// use: nothing starts, the host is told the machine's own addresses, and
// no card links there.
TEST_F(RequestsWindowTest, EveryAddressIsRefusedWithTheMachinesOwn) {
  // Stops the server first, so each wildcard address below is tried from a stopped state.
  window.StartStop_Click();
  ASSERT_FALSE(host.isRunning());
  const QList<QHostAddress> own = RequestHost::machineAddresses();
  ASSERT_FALSE(own.isEmpty());
  // IPv4, IPv6 and the IPv4-mapped IPv6 form of the wildcard address.
  for (const QString& typed : {QStringLiteral("0.0.0.0"), QStringLiteral("::"), QStringLiteral("::ffff:0.0.0.0")}) {
    SCOPED_TRACE(typed.toStdString());
    // Cleared each round, so the message counts below are for this address alone.
    dialogs.messages.clear();
    window.addressBox->setCurrentText(typed);
    window.StartStop_Click();
    EXPECT_FALSE(host.isRunning());
    EXPECT_EQ(window.startStopButton->text(), QStringLiteral("&Start"));
    EXPECT_EQ(window.urlLabel->text(), QStringLiteral("(not serving)"));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    const QString text = dialogs.messages[0].text;
    EXPECT_TRUE(text.contains(QStringLiteral("\"%1\"").arg(typed))) << text.toStdString();
    // Named in the machine's order: a network's IPv4 before the loopback.
    qsizetype at = -1;
    for (const QHostAddress& address : own.mid(0, 6)) {
      const qsizetype found = text.indexOf(address.toString());
      EXPECT_GT(found, at) << address.toString().toStdString() << " in " << text.toStdString();
      at = found;
    }
    // With no usable address the cards are refused before the save dialog is asked for. The
    // message names the first of the machine's addresses.
    window.PrintCards_Click();
    EXPECT_TRUE(dialogs.savesAsked.empty());
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_TRUE(dialogs.messages[1].text.contains(own.front().toString()));
  }
  window.addressBox->setCurrentText(QStringLiteral("127.0.0.1"));
  window.StartStop_Click();
  EXPECT_TRUE(host.isRunning());
}

// Every button and field of the window has an Alt letter of its own; Alt+S
// starts and stops serving.
TEST_F(RequestsWindowTest, EveryButtonHasItsOwnAltLetter) {
  // Matches an & that does not follow another & and is itself followed by a character other than
  // &. So "&Stop" gives "s", while "Rock && Roll" matches nothing because && is a literal
  // ampersand. The letter is lowercased so S and s count as one.
  const auto letterOf = [](const QString& text) {
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("(?<!&)&([^&])")).match(text);
    return m.hasMatch() ? m.captured(1).toLower() : QString();
  };
  QSet<QString> used;
  // Every letter is recorded. A missing or repeated one fails, naming the widget.
  const auto take = [&](const QString& text, const QString& who) {
    const QString letter = letterOf(text);
    EXPECT_FALSE(letter.isEmpty()) << who.toStdString() << " has no Alt letter: " << text.toStdString();
    if (letter.isEmpty()) return;
    EXPECT_FALSE(used.contains(letter)) << who.toStdString() << " takes \"" << letter.toStdString() << "\" again";
    used.insert(letter);
  };
  QList<QAbstractButton*> buttons;
  for (QPushButton* b : window.findChildren<QPushButton*>()) buttons.push_back(b);
  for (QCheckBox* b : window.findChildren<QCheckBox*>()) buttons.push_back(b);
  EXPECT_GE(buttons.size(), 8);
  for (QAbstractButton* b : buttons) take(b->text(), b->objectName());
  // Only labels with a buddy carry an Alt letter for a field, so labels without one are skipped.
  for (QLabel* label : window.findChildren<QLabel*>())
    if (label->buddy()) take(label->text(), label->buddy()->objectName());
  // Whichever text the button shows, its letter must be s.
  EXPECT_EQ(letterOf(QStringLiteral("&Stop")), letterOf(window.startStopButton->text()));

  window.activateWindow();
  // Key clicks reach only an active window. A display that cannot activate one skips the rest
  // rather than failing.
  if (!QTest::qWaitForWindowActive(&window, 5000)) GTEST_SKIP() << "the display made no window active";
  ASSERT_TRUE(host.isRunning());
  // Each Alt+S toggles serving: the first stops it and the second starts it again.
  QTest::keyClick(&window, Qt::Key_S, Qt::AltModifier);
  EXPECT_TRUE(waitUntil([&] { return !host.isRunning(); }, 5000));
  QTest::keyClick(&window, Qt::Key_S, Qt::AltModifier);
  EXPECT_TRUE(waitUntil([&] { return host.isRunning(); }, 5000));
}

TEST_F(RequestsWindowTest, BurstOfAThousandKeepsTheWindowLive) {
  constexpr int kPhones = 50;
  constexpr int kRequests = 1000;
  std::atomic<int> next{0};
  std::atomic<int> answered{0};
  std::atomic<int> unanswered{0};
  std::atomic<bool> done{false};
  // What the phones send: searches, their table's state, requests (which
  // the per-table limits cut short) and hostile ones.
  const auto requestFor = [&](int i) {
    const std::string t = table(i % 20);
    switch (i % 6) {
      case 0: return test::getRequest(port, t + "/search?q=artist%20" + std::to_string(i % 100));
      case 1: return test::getRequest(port, t + "/requests");
      case 2: return test::postRequest(port, t + "/request", songBody(QStringLiteral("artist ") + QString::number(i % 200)));
      case 3: return test::postRequest(port, "/t/" + std::string(32, 'b') + "/request", songBody(QStringLiteral("halo")));
      case 4: return std::string("GET /../../etc/passwd HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n");
      default: return std::string("GET " + t + " HTTP/1.1\r\nHost: evil.example\r\n\r\n");
    }
  };
  std::vector<std::string> sends;
  // Every request is built before timing starts, so building them is not in the measured time.
  for (int i = 0; i < kRequests; ++i) sends.push_back(requestFor(i));
  // The window's event loop, ticking every 2 ms: the longest gap between
  // ticks is its longest stall.
  QElapsedTimer clock;
  clock.start();
  QElapsedTimer took;
  qint64 last = 0;
  qint64 longest = 0;
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  // The first tick only sets last, so the gap from the clock's start is not counted. For ticks at
  // 302, 304 and 450 ms, longest becomes 146.
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    if (last == 0) last = now;
    longest = std::max(longest, now - last);
    last = now;
  });
  // The window drawn and settled first: the stall measured is the burst's.
  QTest::qWait(300);
  // A 2 ms precise timer: any gap much longer than 2 ms is time the loop did not run.
  tick.start(2);
  took.start();
  // The phones are other machines: started and joined off the window's thread.
  std::thread joiner([&] {
    // Each sending thread lowers its own priority through lowerThisThreadPriority; the window's
    // thread is left as it is.
    lowerThisThreadPriority();
    std::vector<std::thread> phones;
    for (int p = 0; p < kPhones; ++p)
      phones.emplace_back([&] {
        lowerThisThreadPriority();
        // The shared counter hands out each index once. A thread stops when the index it draws
        // reaches 1000.
        for (int i = next++; i < kRequests; i = next++) {
          // Twenty seconds per request. Status 0 means no answer and is counted apart.
          const test::HttpAnswer answer = test::ask(port, sends[std::size_t(i)], std::chrono::seconds(20));
          (answer.status != 0 ? answered : unanswered)++;
        }
      });
    for (auto& phone : phones) phone.join();
    done = true;
  });
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
  tick.stop();
  joiner.join();
  // A last pass delivers events still queued, so the model is current for the checks below.
  QCoreApplication::processEvents();
  std::printf("burst: %d requests from %d phones in %lld ms, %d answered, longest window stall %lld ms\n", kRequests,
              kPhones, static_cast<long long>(took.elapsed()), answered.load(), static_cast<long long>(longest));
  // Recorded as a property in gtest's output, beside the printed line.
  RecordProperty("longest_stall_ms", int(longest));
  EXPECT_EQ(unanswered.load(), 0);
  // A frozen window, not a slow one: how long it stalls is a figure to
  // measure, printed above, which a busy machine's scheduling alone moves by
  // hundreds of milliseconds.
  EXPECT_LT(longest, 2000) << "the window froze during the burst";
  // Nothing reached the song list without the host; the limits held.
  EXPECT_TRUE(songs.isEmpty());
  // Tables are named "1" to "20". Adding each bool comparison counts a table's requests, which
  // must stay at three or fewer.
  for (int t = 0; t < 20; ++t) {
    int waiting = 0;
    for (const GuestRequest& r : host.board().requests()) waiting += r.table == QString::number(t + 1);
    EXPECT_LE(waiting, 3);
  }
  // The window's model shows exactly the board's requests after the burst.
  EXPECT_EQ(window.model().rowCount(), int(host.board().requests().size()));
  // The server still answers a search after the burst.
  EXPECT_EQ(test::ask(port, test::getRequest(port, table(0) + "/search?q=queen")).status, 200);
}

}  // namespace
}  // namespace melvora::requests
