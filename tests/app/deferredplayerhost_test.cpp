// The player host while the engine loads: what the windows ask before it
// is there reaches the real host, in the order a double-click gives, the
// moment it is; after that every call goes straight through.
#include "app/deferredplayerhost.h"

#include "tests/support/fakeplayer.h"

#include <gtest/gtest.h>

namespace melvora::app {
namespace {

// Every case runs against a fresh fake host, so calls counted on it come only from that case's
// deferred requests, replayed by ready().
TEST(DeferredPlayerHostTest, WhatIsAskedBeforeTheEngineIsThereIsDoneWhenItIs) {
  struct Case {
    const char* what;
    std::function<void(IPlayerHost&)> asked;
    QStringList done;  // the real player's calls, in order
    // How many times the real host's show() must run after ready(); only the case that calls
    // show(nullptr) expects 1.
    int shows;
  };
  // A double-click as the windows issue it: setURL then play. No case expects a separate "play"
  // call to be replayed after it.
  const auto doubleClick = [](IPlayerHost& host) {
    host.player().setURL(QStringLiteral("/Songs/a.avi"));
    host.player().play();
  };
  const Case cases[] = {
      {"a double-click, its key and the banner",
       [&](IPlayerHost& host) {
         doubleClick(host);
         host.setKey(2);
         host.showSongBanner([] { return BannerSongs{{QStringLiteral("12"), QStringLiteral("Alpha")}, {}}; });
       },
       {QStringLiteral("setURL:/Songs/a.avi"), QStringLiteral("key:2")},
       0},
      {"a song paused, then the channel and the volume",
       [&](IPlayerHost& host) {
         doubleClick(host);
         // Pausing after the double-click must replay as "pause" after setURL. The balance and
         // volume set later still reach the real player before the URL.
         host.player().pause();
         host.player().setBalance(-100);
         host.setVolume(70);
       },
       {QStringLiteral("balance:-100"), QStringLiteral("volume:70"), QStringLiteral("setURL:/Songs/a.avi"),
        QStringLiteral("pause")},
       0},
      {"a song stopped, the player shown", [&](IPlayerHost& host) {
         host.show(nullptr);
         doubleClick(host);
         host.player().stop();
       },
       {QStringLiteral("setURL:/Songs/a.avi"), QStringLiteral("stop")}, 1},
      {"a song closed (a rename), a key without a song",
       [&](IPlayerHost& host) {
         doubleClick(host);
         // close() drops the pending song, and setKey(3) with no song left replays nothing, so the
         // expected list is empty.
         host.player().close();
         host.setKey(3);
       },
       {}, 0},
      {"the second song replaces the first, its key does not carry over",
       [&](IPlayerHost& host) {
         doubleClick(host);
         // The key belongs to the first URL. Setting a second URL discards both, so only the last
         // setURL is replayed.
         host.setKey(-2);
         host.player().setURL(QStringLiteral("/Songs/b.avi"));
       },
       {QStringLiteral("setURL:/Songs/b.avi")}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::FakePlayerHost real;
    DeferredPlayerHost host(real);
    c.asked(host);
    // Before ready() nothing may reach the real player or its show count. The message lists any
    // calls that leaked through.
    EXPECT_TRUE(real.fake.calls.isEmpty()) << real.fake.calls.join(u' ').toStdString();
    EXPECT_EQ(real.shows, 0);
    host.ready();
    EXPECT_EQ(real.fake.calls, c.done);
    EXPECT_EQ(real.shows, c.shows);
    // Only the first case asks for a banner, and its name is the only one containing "banner", so
    // the name decides the expectation.
    EXPECT_EQ(bool(real.bannerSongs), QByteArray(c.what).contains("banner"));
  }
}

// A crash's show taken back before the engine is there: brought back whole
// when it is, its banner after it; a file asked for meanwhile wins.
TEST(DeferredPlayerHostTest, AShowBroughtBackBeforeTheEngineIsThereComesBackWhenItIs) {
  NowPlaying show;
  show.url = QStringLiteral("/Songs/a.avi");
  show.position = 42.0;
  show.paused = true;
  show.key = 2;
  show.shown = true;
  show.fullScreen = true;
  {
    test::FakePlayerHost real;
    DeferredPlayerHost host(real);
    // A restored show is held and reported by nowPlaying() until ready() hands the whole
    // NowPlaying to the real host.
    host.restoreShow(show);
    host.showSongBanner([] { return BannerSongs{{QStringLiteral("7"), QStringLiteral("Alpha")}, {}}; });
    EXPECT_EQ(host.nowPlaying().position, 42.0) << "the show as it stood, until the engine has it";
    EXPECT_FALSE(real.restored);
    host.ready();
    ASSERT_TRUE(real.restored);
    EXPECT_EQ(real.restored->url, show.url);
    EXPECT_EQ(real.restored->position, 42.0);
    EXPECT_TRUE(real.restored->fullScreen);
    // The restore itself must carry url, position and full screen; no player calls are replayed on
    // top of it.
    EXPECT_TRUE(real.fake.calls.isEmpty()) << "nothing played over it: " << real.fake.calls.join(u' ').toStdString();
    EXPECT_TRUE(real.bannerSongs);
  }
  {
    test::FakePlayerHost real;
    DeferredPlayerHost host(real);
    host.restoreShow(show);
    // A file asked for after the restore wins: the restore is dropped, and only this setURL is
    // replayed.
    host.player().setURL(QStringLiteral("/Songs/b.avi"));
    host.player().play();
    host.ready();
    EXPECT_FALSE(real.restored);
    EXPECT_EQ(real.fake.calls, QStringList{QStringLiteral("setURL:/Songs/b.avi")});
  }
}

TEST(DeferredPlayerHostTest, ItAnswersAsAPlayerWithNothingPlayedAndThenAsTheRealOne) {
  test::FakePlayerHost real;
  DeferredPlayerHost host(real);
  // Before ready() the host answers from what it recorded: the URL set, position 0, no duration,
  // and paused after stop().
  EXPECT_EQ(host.nowPlaying().url, QString());
  host.player().setURL(QStringLiteral("/Songs/a.avi"));
  EXPECT_EQ(host.player().currentURL(), QStringLiteral("/Songs/a.avi"));
  EXPECT_EQ(host.player().currentPosition(), 0.0);
  EXPECT_FALSE(host.player().duration());
  EXPECT_EQ(host.nowPlaying().url, QStringLiteral("/Songs/a.avi"));
  EXPECT_FALSE(host.nowPlaying().paused);
  host.player().stop();
  EXPECT_TRUE(host.nowPlaying().paused);
  // Set up at once: the real host calls it when its player window is made.
  int newPlayers = 0;
  // The handler is passed to the real host at once, not deferred, and events() is the real host's
  // own object.
  host.setNewPlayerHandler([&] { ++newPlayers; });
  ASSERT_TRUE(real.newPlayerHandler);
  EXPECT_EQ(&host.events(), &real.events());

  host.ready();
  // Clears what ready() replayed, so the expectation below sees only calls made after it, which go
  // straight through.
  real.fake.calls.clear();
  host.player().play();
  host.setVolume(40);
  host.show(nullptr);
  host.ready();  // once only
  EXPECT_EQ(real.fake.calls, (QStringList{QStringLiteral("play"), QStringLiteral("volume:40")}));
  EXPECT_EQ(real.shows, 1);
  // After ready() nowPlaying() reads the real host's state instead of the recorded one.
  real.now.url = QStringLiteral("/Songs/c.avi");
  EXPECT_EQ(host.nowPlaying().url, QStringLiteral("/Songs/c.avi"));
}

}  // namespace
}  // namespace melvora::app
