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

// Returns the catalog's best single match for the words, or a default SongId when the search finds
// nothing.
SongId songNamed(const SongCatalog& catalog, const QString& words) {
  const auto found = catalog.search(words, 1);
  return found.empty() ? SongId{} : catalog.id(found.front());
}

// Names are split on commas and trimmed, and blanks are dropped. "1-3" expands to 1, 2, 3.
// Duplicates are dropped ignoring case, keeping the first spelling: "booth a" wins over "Booth A",
// and the later "2" was already made by the range. A reversed range "5-3" stays a literal name,
// and a huge range stops at kMaxTables.
TEST(TableNames, RangesAndNames) {
  EXPECT_EQ(tableNamesFromText(u"1-3, Bar, booth a , Booth A, 2"),
            (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("Bar"),
                         QStringLiteral("booth a")}));
  EXPECT_EQ(tableNamesFromText(u"1-100000").size(), kMaxTables);
  EXPECT_EQ(tableNamesFromText(u" , ,"), QStringList());
  EXPECT_EQ(tableNamesFromText(u"5-3"), QStringList{QStringLiteral("5-3")});
}

// Each table gets a 32-character token, all 50 distinct. After renaming, table "2" keeps its token
// and is now first, while table 1's token is no longer known.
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

// Table seven may have 2 requests waiting and 4 added per minute. At t0, two are added and the
// third is TooManyWaiting, while table eight is unaffected. Rejecting one frees a place, so a
// fourth is added. After accepting the waiting ones, a fifth is added: that is 4 added at t0, the
// refused attempt not counted. At 59 s the limit holds (TooFast); at 61 s those four have left the
// minute.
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
  // A request already decided cannot be decided again; decide returns false.
  EXPECT_FALSE(board.decide(second, RequestState::Accepted));
  EXPECT_EQ(board.submit(seven, song, QString(), *catalog, t0).outcome, Submitted::Added);
  for (const GuestRequest& r : board.requests())
    if (r.token == seven && r.state == RequestState::Waiting) board.decide(r.id, RequestState::Accepted);
  EXPECT_EQ(board.submit(seven, song, QString(), *catalog, t0).outcome, Submitted::Added);
  for (const GuestRequest& r : board.requests())
    if (r.token == seven && r.state == RequestState::Waiting) board.decide(r.id, RequestState::Accepted);
  EXPECT_EQ(board.submit(seven, song, QString(), *catalog, t0 + std::chrono::seconds(59)).outcome, Submitted::TooFast);
  EXPECT_EQ(board.submit(seven, song, QString(), *catalog, t0 + std::chrono::seconds(61)).outcome, Submitted::Added);

  // An id not in the catalog and a token no table has are each refused with their own outcome.
  EXPECT_EQ(board.submit(seven, SongId{1, 2}, QString(), *catalog, t0).outcome, Submitted::UnknownSong);
  EXPECT_EQ(board.submit(QByteArray(32, 'a'), song, QString(), *catalog, t0).outcome, Submitted::UnknownTable);
}

// A table's status holds its name as set, a place from setPlaces matched without case ("booth a"
// to "Booth A"), and only its own requests, each with title, guest name and file path from the
// catalog.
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

// newNight gives the tables fresh tokens and forgets the old ones and the walk-in cards. Of the
// two requests, only the one still waiting stays; the accepted one is gone.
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

// Walk-ins shared out from a few phones cannot flood the host: each address
// keeps its count of walk-ins over a restart (a restart used to start it
// again), the requests waiting in all are bounded, and the host turns the
// walk-ins' down at once, as one change.
TEST(RequestBoard, WalkInFloodIsBoundedAndClearedAtOnce) {
  // With the default limits, one address gets five walk-ins: the sixth is refused. The second
  // board, loaded from the same folder, still refuses that phone, under either its IPv4 or its
  // IPv4-mapped IPv6 form.
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const auto catalog = test::guestCatalog(20);
  const QHostAddress phone(QStringLiteral("127.0.0.2"));
  std::vector<QByteArray> tokens;
  {
    RequestBoard board;
    BoardFile file(board, folder.path());
    file.waitUntilLoaded();
    board.setWalkInsOpen(true);
    for (int i = 0; i < 5; ++i) {
      const auto joined = board.joinWalkIn(QStringLiteral("W%1").arg(i), phone);
      ASSERT_TRUE(joined.token);
      tokens.push_back(*joined.token);
    }
    EXPECT_EQ(board.joinWalkIn(QStringLiteral("W5"), phone).refused, WalkInRefused::AddressLimit);
  }
  RequestBoard board;
  BoardFile file(board, folder.path());
  file.waitUntilLoaded();
  board.setWalkInsOpen(true);
  board.setTableNames({QStringLiteral("1")});
  EXPECT_EQ(board.joinWalkIn(QStringLiteral("W6"), phone).refused, WalkInRefused::AddressLimit);
  // The same phone by its IPv4-mapped name.
  EXPECT_EQ(board.joinWalkIn(QStringLiteral("W7"), QHostAddress(QStringLiteral("::ffff:127.0.0.2"))).refused,
            WalkInRefused::AddressLimit);

  // 200 walk-ins from 40 addresses, three songs each: 600 asked, 200 wait.
  for (int a = 3; tokens.size() < 200; ++a)
    for (int i = 0; i < 5 && tokens.size() < 200; ++i)
      tokens.push_back(*board.joinWalkIn(QStringLiteral("G"), QHostAddress(QStringLiteral("127.0.1.%1").arg(a))).token);
  // The 5 earlier walk-ins plus 39 new addresses of 5 each make 200, after which the night limit
  // refuses a new address.
  ASSERT_EQ(board.joinWalkIn(QStringLiteral("G"), QHostAddress(QStringLiteral("127.0.2.1"))).refused,
            WalkInRefused::NightLimit);
  int added = 0;
  int full = 0;
  for (int round = 0; round < 3; ++round)
    for (const QByteArray& token : tokens) {
      // Each round asks for a different song, catalog id 0, 1 then 2, so no two requests from one
      // token are for the same song.
      const Submitted outcome = board.submit(token, catalog->id(std::size_t(round)), QString(), *catalog).outcome;
      added += outcome == Submitted::Added;
      full += outcome == Submitted::HostListFull;
    }
  // Once waitingInAll requests wait, every later submission is HostListFull, whether from a
  // walk-in or a table.
  EXPECT_EQ(added, board.limits().waitingInAll);
  EXPECT_EQ(full, 600 - added);
  const QByteArray table = board.tables()[0].token;
  EXPECT_EQ(board.submit(table, catalog->id(0), QString(), *catalog).outcome, Submitted::HostListFull);

  // One walk-in request taken first: the rest turned down in one change.
  const quint64 kept = board.requests()[0].id;
  ASSERT_TRUE(board.decide(kept, RequestState::Accepted));
  const quint64 before = board.revision();
  // All the other waiting walk-in requests are rejected, and the revision rises by exactly one for
  // the lot; a second call finds none.
  EXPECT_EQ(board.rejectWaitingWalkIns(), added - 1);
  EXPECT_EQ(board.revision(), before + 1);
  EXPECT_EQ(board.waitingCount(), 0);
  EXPECT_EQ(board.request(kept)->state, RequestState::Accepted);
  EXPECT_EQ(board.rejectWaitingWalkIns(), 0);
  // The tables' requests are not the walk-ins': room again, and they stay.
  const quint64 tables = board.submit(table, catalog->id(0), QString(), *catalog).id;
  ASSERT_NE(tables, 0u);
  EXPECT_EQ(board.rejectWaitingWalkIns(), 0);
  EXPECT_EQ(board.request(tables)->state, RequestState::Waiting);
}

// Many decided as one change; the ones not waiting are left as they are.
TEST(RequestBoard, ManyDecidedAtOnce) {
  const auto catalog = test::guestCatalog(10);
  RequestBoard board;
  // The per-table waiting limit is raised so that all six submissions are added.
  board.setLimits({.waiting = 20});
  board.setTableNames({QStringLiteral("1")});
  const QByteArray token = board.tables()[0].token;
  std::vector<quint64> ids;
  for (std::size_t i = 0; i < 6; ++i) ids.push_back(board.submit(token, catalog->id(i), QString(), *catalog).id);
  ASSERT_TRUE(board.decide(ids[0], RequestState::Accepted));
  const quint64 before = board.revision();
  // Of the first four ids, ids[0] is already accepted, so three change, under one revision.
  // Repeating the call changes nothing and leaves the revision as it was.
  EXPECT_EQ(board.decide(std::span(ids.data(), 4), RequestState::Rejected), 3);
  EXPECT_EQ(board.revision(), before + 1);
  EXPECT_EQ(board.request(ids[0])->state, RequestState::Accepted);
  EXPECT_EQ(board.request(ids[3])->state, RequestState::Rejected);
  EXPECT_EQ(board.request(ids[4])->state, RequestState::Waiting);
  EXPECT_EQ(board.decide(std::span(ids.data(), 4), RequestState::Rejected), 0);
  EXPECT_EQ(board.revision(), before + 1);
}

// A board with a BoardFile is filled, then both are destroyed at the scope's end. A new pair on
// the same folder restores the table names and tokens, the walk-in card with its flag and "
// (walk-in)" name, and both requests with their states and guests.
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
    // An empty error means no save has failed so far.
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

// A file that is not JSON is renamed to requests.json.broken, the error says so, and the board
// starts with no tables.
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
  // The damaged copy is kept next to where the new file will be written.
  EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("requests.json.broken"))));
  EXPECT_TRUE(board.tables().empty());
}

}  // namespace
}  // namespace melvora::requests
