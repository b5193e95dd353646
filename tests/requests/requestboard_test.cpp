// Tonight's board: tokens, limits per table, walk-ins, a new night, and the
// saved copy that brings tables and requests back after a restart.
#include "requests/boardfile.h"
#include "requests/requestboard.h"
#include "tests/requests/guestclient.h"

#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace melvora::requests {
namespace {

SongId songNamed(const SongCatalog& catalog, const QString& words) {
  const auto found = catalog.search(words, 1);
  return found.empty() ? SongId{} : catalog.id(found.front());
}

TEST(TableNames, RangesAndNames) {
  EXPECT_EQ(tableNamesFromText(u"1-3, Bar, booth a , Booth A, 2"),
            (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("Bar"),
                         QStringLiteral("booth a")}));
  EXPECT_EQ(tableNamesFromText(u"1-100000").size(), kMaxTables);
  EXPECT_EQ(tableNamesFromText(u" , ,"), QStringList());
  EXPECT_EQ(tableNamesFromText(u"5-3"), QStringList{QStringLiteral("5-3")});
}

TEST(RequestBoard, TokensAreRandomAndKeptByName) {
  RequestBoard board;
  board.setTableNames(tableNamesFromText(u"1-50"));
  const auto tables = board.tables();
  QSet<QByteArray> tokens;
  for (const GuestTable& t : tables) {
    EXPECT_EQ(t.token.size(), 32);
    tokens.insert(t.token);
  }
  EXPECT_EQ(tokens.size(), 50);
  board.setTableNames({QStringLiteral("2"), QStringLiteral("Bar")});
  ASSERT_EQ(board.tables().size(), 2u);
  EXPECT_EQ(board.tables()[0].token, tables[1].token);
  EXPECT_FALSE(board.table(tables[0].token));  // table 1 is gone
  EXPECT_TRUE(board.table(tables[1].token));
}

TEST(RequestBoard, LimitsPerTable) {
  const auto catalog = test::guestCatalog(20);
  RequestBoard board;
  board.setLimits({.perMinute = 4, .waiting = 2});
  board.setTableNames({QStringLiteral("7"), QStringLiteral("8")});
  const QByteArray seven = board.tables()[0].token;
  const QByteArray eight = board.tables()[1].token;
  const SongId song = songNamed(*catalog, QStringLiteral("halo"));
  const auto t0 = RequestBoard::Clock::now();

  EXPECT_EQ(board.submit(seven, song, QString(), *catalog, t0).outcome, Submitted::Added);
  const quint64 second = board.submit(seven, song, QString(), *catalog, t0).id;
  EXPECT_NE(second, 0u);
  EXPECT_EQ(board.submit(seven, song, QString(), *catalog, t0).outcome, Submitted::TooManyWaiting);
  EXPECT_EQ(board.submit(eight, song, QString(), *catalog, t0).outcome, Submitted::Added);  // another table
  // A decided request frees a place; the minute still counts it.
  ASSERT_TRUE(board.decide(second, RequestState::Rejected));
  EXPECT_FALSE(board.decide(second, RequestState::Accepted));
  EXPECT_EQ(board.submit(seven, song, QString(), *catalog, t0).outcome, Submitted::Added);
  for (const GuestRequest& r : board.requests())
    if (r.token == seven && r.state == RequestState::Waiting) board.decide(r.id, RequestState::Accepted);
  EXPECT_EQ(board.submit(seven, song, QString(), *catalog, t0).outcome, Submitted::Added);
  for (const GuestRequest& r : board.requests())
    if (r.token == seven && r.state == RequestState::Waiting) board.decide(r.id, RequestState::Accepted);
  EXPECT_EQ(board.submit(seven, song, QString(), *catalog, t0 + std::chrono::seconds(59)).outcome, Submitted::TooFast);
  EXPECT_EQ(board.submit(seven, song, QString(), *catalog, t0 + std::chrono::seconds(61)).outcome, Submitted::Added);

  EXPECT_EQ(board.submit(seven, SongId{1, 2}, QString(), *catalog, t0).outcome, Submitted::UnknownSong);
  EXPECT_EQ(board.submit(QByteArray(32, 'a'), song, QString(), *catalog, t0).outcome, Submitted::UnknownTable);
}

TEST(RequestBoard, StatusShowsOwnRequestsAndPlace) {
  const auto catalog = test::guestCatalog();
  RequestBoard board;
  board.setTableNames({QStringLiteral("Booth A"), QStringLiteral("9")});
  const QByteArray booth = board.tables()[0].token;
  board.submit(booth, songNamed(*catalog, QStringLiteral("queen bohem")), QStringLiteral("Ann"), *catalog);
  board.submit(board.tables()[1].token, songNamed(*catalog, QStringLiteral("halo")), QString(), *catalog);
  board.setPlaces({{QStringLiteral("booth a"), 2}});
  const auto status = board.status(booth);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->table.name, QStringLiteral("Booth A"));
  EXPECT_EQ(status->place, 2);
  ASSERT_EQ(status->requests.size(), 1u);
  EXPECT_EQ(status->requests[0].title, QStringLiteral("Bohemian Rhapsody"));
  EXPECT_EQ(status->requests[0].guest, QStringLiteral("Ann"));
  EXPECT_EQ(status->requests[0].path, QStringLiteral("/songs/SC8123-05 - Queen - Bohemian Rhapsody.mp4"));
}

TEST(RequestBoard, NewNightEndsOldCardsAndWalkIns) {
  const auto catalog = test::guestCatalog();
  RequestBoard board;
  board.setTableNames({QStringLiteral("1")});
  board.setWalkInsOpen(true);
  const QByteArray old = board.tables()[0].token;
  const auto walkIn = board.joinWalkIn(QStringLiteral("Ann"), QHostAddress(QStringLiteral("10.0.0.5")));
  ASSERT_TRUE(walkIn.token);
  const SongId song = songNamed(*catalog, QStringLiteral("halo"));
  const quint64 waiting = board.submit(old, song, QString(), *catalog).id;
  const quint64 decided = board.submit(*walkIn.token, song, QString(), *catalog).id;
  board.decide(decided, RequestState::Accepted);

  board.newNight();
  EXPECT_NE(board.tables()[0].token, old);
  EXPECT_FALSE(board.table(old));
  EXPECT_FALSE(board.table(*walkIn.token));
  EXPECT_EQ(board.submit(old, song, QString(), *catalog).outcome, Submitted::UnknownTable);
  // What the host has not decided yet stays.
  ASSERT_EQ(board.requests().size(), 1u);
  EXPECT_EQ(board.requests()[0].id, waiting);
}

TEST(RequestBoard, WalkInsAreMarkedAndLimited) {
  const auto catalog = test::guestCatalog();
  RequestBoard board;
  const QHostAddress phone(QStringLiteral("10.0.0.5"));
  EXPECT_EQ(board.joinWalkIn(QStringLiteral("Ann"), phone).refused, WalkInRefused::Closed);
  board.setWalkInsOpen(true);
  board.setLimits({.walkInsPerAddress = 2, .walkInsPerNight = 3});
  const auto ann = board.joinWalkIn(QStringLiteral("12"), phone);
  ASSERT_TRUE(ann.token);
  const auto table = board.table(*ann.token);
  ASSERT_TRUE(table);
  EXPECT_TRUE(table->walkIn);
  EXPECT_EQ(table->name, QStringLiteral("12 (walk-in)"));  // never passes for table 12
  board.submit(*ann.token, songNamed(*catalog, QStringLiteral("halo")), QString(), *catalog);
  EXPECT_EQ(board.requests()[0].guest, QStringLiteral("12"));
  EXPECT_TRUE(board.requests()[0].walkIn);

  EXPECT_TRUE(board.joinWalkIn(QStringLiteral("Bo"), phone).token);
  EXPECT_EQ(board.joinWalkIn(QStringLiteral("Cy"), phone).refused, WalkInRefused::AddressLimit);
  EXPECT_TRUE(board.joinWalkIn(QStringLiteral("Di"), QHostAddress(QStringLiteral("10.0.0.6"))).token);
  EXPECT_EQ(board.joinWalkIn(QStringLiteral("Ed"), QHostAddress(QStringLiteral("10.0.0.7"))).refused,
            WalkInRefused::NightLimit);
}

TEST(RequestBoard, SavedCopyBringsTheNightBack) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const auto catalog = test::guestCatalog();
  QByteArray token;
  QByteArray walkInToken;
  {
    RequestBoard board;
    BoardFile file(board, folder.path());
    file.waitUntilLoaded();
    board.setTableNames({QStringLiteral("1"), QStringLiteral("2")});
    board.setWalkInsOpen(true);
    token = board.tables()[1].token;
    walkInToken = *board.joinWalkIn(QStringLiteral("Ann"), QHostAddress(QStringLiteral("10.0.0.5"))).token;
    const quint64 id = board.submit(token, songNamed(*catalog, QStringLiteral("halo")), QStringLiteral("Bo"), *catalog).id;
    board.submit(walkInToken, songNamed(*catalog, QStringLiteral("abba")), QString(), *catalog);
    board.decide(id, RequestState::Accepted);
    EXPECT_EQ(file.error(), QString());
  }  // written before the file's thread ends
  RequestBoard board;
  BoardFile file(board, folder.path());
  file.waitUntilLoaded();
  EXPECT_EQ(file.error(), QString());
  ASSERT_TRUE(board.table(token));
  EXPECT_EQ(board.table(token)->name, QStringLiteral("2"));
  ASSERT_TRUE(board.table(walkInToken));
  EXPECT_TRUE(board.table(walkInToken)->walkIn);
  const auto requests = board.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].state, RequestState::Accepted);
  EXPECT_EQ(requests[0].guest, QStringLiteral("Bo"));
  EXPECT_EQ(requests[1].state, RequestState::Waiting);
  EXPECT_EQ(requests[1].table, QStringLiteral("Ann (walk-in)"));
  // The same song, by this run's id.
  EXPECT_TRUE(catalog->find(requests[0].song));
}

TEST(RequestBoard, DamagedSavedCopyIsSetAside) {
  QTemporaryDir folder;
  {
    QFile broken(folder.filePath(QString::fromLatin1(BoardFile::fileName())));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("{not json");
  }
  RequestBoard board;
  BoardFile file(board, folder.path());
  file.waitUntilLoaded();
  EXPECT_TRUE(file.error().contains(QStringLiteral("set aside")));
  EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("requests.json.broken"))));
  EXPECT_TRUE(board.tables().empty());
}

}  // namespace
}  // namespace melvora::requests
