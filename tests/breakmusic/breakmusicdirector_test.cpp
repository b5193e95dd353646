// When break music fades in and out, against a fake output, with folders
// read for real from temporary trees; and the choices kept between runs.
#include "breakmusic/breakmusicdirector.h"
#include "breakmusic/breakmusictracks.h"
#include "tests/support/wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace melvora {
namespace {

using test::waitFor;

using Calls = std::vector<std::string>;

// Implements the output interface by writing each call as a label plus its number into calls, so a
// test can compare whole sequences such as "tracks:4", "volume:50", "in:2". The public index and
// seconds fields are set by the test to say where playback is.
class FakeOutput final : public IBreakMusicOutput {
 public:
  void setTracks(const QList<QByteArray>& tracks) override {
    // Only the count goes into calls, but the list itself is kept so the shuffle test can read the
    // order it was given.
    note("tracks:", tracks.size());
    this->tracks = tracks;
  }
  void fadeIn(double seconds) override { note("in:", seconds); }
  void fadeOut(double seconds) override { note("out:", seconds); }
  void setVolume(int volume) override { note("volume:", volume); }
  // The note takes a single number, so the index is recorded and the seconds are held apart in
  // fromSeconds; the next-run test checks that value is 44.0.
  void startFrom(int index, double seconds) override {
    note("from:", index);
    fromSeconds = seconds;
  }
  // These two getters just return the fields the test sets, as at 380 and 384, which is how the
  // director learns the track and position it would save.
  int trackIndex() const override { return index; }
  double position() const override { return seconds; }
  // Returns everything recorded and leaves calls empty, so each expectation only sees the calls
  // made since the previous take.
  Calls take() { return std::exchange(calls, {}); }
  Calls calls;
  QList<QByteArray> tracks;
  double fromSeconds = 0;
  // Where the output says it is.
  int index = -1;
  double seconds = 0;

 private:
  // QString::number prints a double in its shortest form, so 2.0 becomes "in:2" and an int count
  // of 4 becomes "tracks:4".
  void note(const char* what, double value) { calls.push_back(what + QString::number(value).toStdString()); }
};

// Creates the parent folders first, so deep paths such as "sub/deeper/d.m4a" or
// "stick/music/a.mp3" work. A failed open only returns from this helper, because gtest's fatal
// assertions leave the current function, not the test.
void touch(const QString& path) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

// A folder of music with a subfolder, and files that are not music.
QString musicFolder(const QTemporaryDir& dir) {
  // Four names are music (including an upper-case extension and two levels of subfolder) and three
  // are not, so a correct read gives exactly four tracks.
  for (const char* name : {"b.mp3", "A.FLAC", "sub/c.ogg", "sub/deeper/d.m4a", "cover.jpg", "notes.txt", "list.m3u"})
    touch(dir.filePath(QString::fromLatin1(name)));
  return dir.path();
}

TEST(BreakMusicTracks, AFolderGivesItsMusicWithItsSubfoldersInPathOrder) {
  QTemporaryDir dir;
  const QList<QByteArray> tracks = findBreakTracks(musicFolder(dir));
  // Tracks come back as full paths in bytes, so the expected list is built from the folder's UTF-8
  // path plus a slash.
  const QByteArray root = dir.path().toUtf8() + '/';
  EXPECT_EQ(tracks, (QList<QByteArray>{root + "A.FLAC", root + "b.mp3", root + "sub/c.ogg", root + "sub/deeper/d.m4a"}));
  // Neither a folder that does not exist nor an empty path is an error; both simply yield no
  // tracks.
  EXPECT_TRUE(findBreakTracks(dir.filePath(QStringLiteral("missing"))).isEmpty());
  EXPECT_TRUE(findBreakTracks(QString()).isEmpty());
}

// The output is declared before the director, so it is built first and already exists when its
// reference is passed in the initializer. The default seed of 1 keeps shuffling repeatable.
struct Director {
  explicit Director(std::uint32_t seed = 1) : director(output, &findBreakTracks, seed) {}
  // Settings with `folder`, waiting until it has been read.
  void choose(BreakMusicSettings settings) {
    director.setSettings(settings);
    // The folder is read in the background, so this waits until reading ends; only then are the
    // resulting output calls in place for take().
    ASSERT_TRUE(waitFor([&] { return !director.isReading(); }));
  }
  FakeOutput output;
  BreakMusicDirector director;
};

TEST(BreakMusicDirector, FadesInBetweenSongsAndOutWhenOneStarts) {
  QTemporaryDir dir;
  Director d;
  BreakMusicSettings settings;
  settings.folder = musicFolder(dir);
  settings.fadeInSeconds = 2.0;
  settings.fadeOutSeconds = 1.0;
  // None started yet: the music comes as soon as the folder is read.
  d.choose(settings);
  // No song has started yet, so the read is followed at once by the default volume of 50 and the
  // chosen fade in.
  EXPECT_EQ(d.output.take(), (Calls{"tracks:4", "volume:50", "in:2"}));
  EXPECT_TRUE(d.director.isHeard());

  struct Step {
    const char* name;
    bool between;
    Calls expected;
  };
  const Step steps[] = {
      {"a song starts", false, {"out:1"}},
      {"told again it plays: nothing new", false, {}},
      {"it ends or is stopped", true, {"in:2"}},
      {"the next song starts", false, {"out:1"}},
  };
  // Each step only flips between-songs; the repeated false produces no calls, which shows the
  // director fades only when the state actually changes.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    d.director.setBetweenSongs(step.between);
    EXPECT_EQ(d.output.take(), step.expected);
    EXPECT_EQ(d.director.isHeard(), step.between);
  }
}

TEST(BreakMusicDirector, SettingsTakeEffectAtOnce) {
  QTemporaryDir dir;
  QTemporaryDir other;
  touch(other.filePath(QStringLiteral("only.mp3")));
  Director d;
  BreakMusicSettings settings;
  settings.folder = musicFolder(dir);
  d.choose(settings);
  // The calls from the first read are thrown away so that the steps see only their own effects.
  d.output.take();

  struct Step {
    const char* name;
    std::function<void(BreakMusicSettings&)> change;
    Calls expected;
  };
  const Step steps[] = {
      {"switched off", [](BreakMusicSettings& s) { s.on = false; }, {"out:1"}},
      {"volume while off", [](BreakMusicSettings& s) { s.volume = 80; }, {"volume:80"}},
      {"switched on", [](BreakMusicSettings& s) { s.on = true; }, {"in:2"}},
      {"fade times out of range are brought in", [](BreakMusicSettings& s) {
         s.on = false;
         // A fade out of 9 seconds is sent to the output as 5.
         s.fadeOutSeconds = 9.0;
       }, {"out:5"}},
      {"another folder starts from its first track", [&](BreakMusicSettings& s) {
         s.on = true;
         // The old list is cleared with tracks:0 before the single track of the new folder is
         // given, and the music then comes back at the kept volume.
         s.folder = other.path();
       }, {"tracks:0", "tracks:1", "volume:80", "in:2"}},
      {"no folder: silent, nothing more asked", [](BreakMusicSettings& s) { s.folder.clear(); }, {"tracks:0"}},
  };
  // The settings are changed in place, so each step builds on the one before it; for example the
  // volume of 80 is still there when the other folder is switched to.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change(settings);
    d.choose(settings);
    EXPECT_EQ(d.output.take(), step.expected);
  }
  d.director.setBetweenSongs(false);
  d.director.setBetweenSongs(true);
  // With no folder, a song starting and ending asks nothing of the output.
  EXPECT_TRUE(d.output.take().empty()) << "with no folder nothing changes from before";
}

TEST(BreakMusicDirector, AFolderWithoutMusicPlaysNothingAndSaysSo) {
  QTemporaryDir dir;
  touch(dir.filePath(QStringLiteral("cover.jpg")));
  Director d;
  int told = -1;
  QObject::connect(&d.director, &BreakMusicDirector::tracksRead, [&](int count) { told = count; });
  BreakMusicSettings settings;
  settings.folder = dir.path();
  d.choose(settings);
  EXPECT_EQ(told, 0);
  // An empty folder is only cleared on the output: no volume is set and nothing fades in.
  EXPECT_EQ(d.output.take(), Calls{"tracks:0"});
  EXPECT_FALSE(d.director.isHeard());
}

TEST(BreakMusicDirector, ShufflePlaysEveryTrackInAnotherOrder) {
  QTemporaryDir dir;
  // The numbers are zero-padded, t00 to t19, so byte order matches number order and sorting gives
  // back the folder's own order.
  for (int i = 0; i < 20; ++i) touch(dir.filePath(QStringLiteral("t%1.mp3").arg(i, 2, 10, QLatin1Char('0'))));
  Director d(42);
  BreakMusicSettings settings;
  settings.folder = dir.path();
  settings.shuffle = true;
  d.choose(settings);
  const QList<QByteArray> shuffled = d.output.tracks;
  QList<QByteArray> sorted = shuffled;
  std::sort(sorted.begin(), sorted.end());
  // Sorting the shuffled list back to the folder's list proves every track is present exactly
  // once.
  EXPECT_EQ(sorted, findBreakTracks(dir.path()));
  // With seed 42 the order is fixed, so this comparison gives the same result on every run.
  EXPECT_NE(shuffled, sorted);
}

// The folder renamed during a break: its tracks fail one after the other.
// The host is told the folder is gone (not that its tracks would not play),
// and as soon as it is back the music goes on from the track that failed
// first, without a song having to start and end.
TEST(BreakMusicDirector, AFolderGoneIsSaidSoAndPlaysAgainAsSoonAsItIsBack) {
  QTemporaryDir dir;
  const QString folder = dir.filePath(QStringLiteral("music"));
  for (const char* name : {"a.mp3", "b.mp3", "c.mp3"}) touch(folder + u'/' + QString::fromLatin1(name));
  const QString renamed = dir.filePath(QStringLiteral("music-renamed"));
  Director d;
  QList<bool> missingTold;
  QObject::connect(&d.director, &BreakMusicDirector::folderMissingChanged,
                   [&](bool missing) { missingTold.append(missing); });
  BreakMusicSettings settings;
  settings.folder = folder;
  d.choose(settings);
  EXPECT_EQ(d.output.take(), (Calls{"tracks:3", "volume:50", "in:2"}));
  // Track 0 is reported as playing, so the failure below starts from track 1.
  d.director.trackStarted(0);

  ASSERT_TRUE(QDir().rename(folder, renamed));
  d.director.tracksFailed(1);
  // The director finds out the folder is gone in the background, so the test waits for it rather
  // than checking straight away.
  ASSERT_TRUE(waitFor([&] { return d.director.folderIsMissing(); }));
  EXPECT_EQ(missingTold, QList<bool>{true});
  EXPECT_FALSE(d.director.noneCouldPlay()) << "the tracks are not to blame";
  EXPECT_TRUE(d.director.hostMessage().contains(folder)) << d.director.hostMessage().toStdString();
  EXPECT_EQ(d.output.take(), Calls{"tracks:0"}) << "nothing is tried while it is gone";
  EXPECT_FALSE(d.director.isReading()) << "looking for it is not a reading the window shows";
  // Songs come and go meanwhile: nothing to fade.
  d.director.setBetweenSongs(false);
  d.director.setBetweenSongs(true);
  EXPECT_TRUE(d.output.take().empty());

  ASSERT_TRUE(QDir().rename(renamed, folder));
  // The director looks for the folder again every kFolderCheckMs, so the wait allows several such
  // checks plus a margin.
  ASSERT_TRUE(waitFor([&] { return !d.director.folderIsMissing(); }, 4 * BreakMusicDirector::kFolderCheckMs + 10000));
  EXPECT_EQ(missingTold, (QList<bool>{true, false}));
  EXPECT_TRUE(d.director.hostMessage().isEmpty());
  // Playback resumes from index 1, the track that failed first, and then fades in, because this
  // happens during a break.
  EXPECT_EQ(d.output.take(), (Calls{"tracks:3", "volume:50", "from:1", "in:2"})) << "on from the track that failed";

  // Tracks that fail in a folder that is there are what does not play.
  d.director.tracksFailed(0);
  // Once the folder is present again, failure from track 0 means the tracks themselves will not
  // play.
  ASSERT_TRUE(waitFor([&] { return d.director.noneCouldPlay(); }));
  EXPECT_FALSE(d.director.folderIsMissing());
}

TEST(BreakMusicDirector, AFolderMissingAtStartIsPickedUpWhenItComes) {
  QTemporaryDir dir;
  const QString folder = dir.filePath(QStringLiteral("stick/music"));
  Director d;
  BreakMusicSettings settings;
  settings.folder = folder;
  d.choose(settings);
  // A missing folder is known as soon as the read ends; it does not need a failure during playback
  // to be noticed.
  EXPECT_TRUE(d.director.folderIsMissing());
  EXPECT_EQ(d.output.take(), Calls{"tracks:0"});
  touch(folder + QStringLiteral("/a.mp3"));
  // The nested folder is created by touch; a later check finds it, and since no song has started,
  // the music fades in.
  ASSERT_TRUE(waitFor([&] { return !d.director.tracks().isEmpty(); }, 4 * BreakMusicDirector::kFolderCheckMs + 10000));
  EXPECT_EQ(d.output.take(), (Calls{"tracks:1", "volume:50", "in:2"}));
}

// Where the music was is kept: the track as it starts, and how far into it
// as a song starts and at the end; the next run goes on from there, and a
// track no longer in the folder starts it from the first.
TEST(BreakMusicDirector, WhereTheMusicWasIsKeptForTheNextRun) {
  QTemporaryDir dir;
  const QString folder = musicFolder(dir);
  const QString file = dir.filePath(QStringLiteral("breakmusic.conf"));
  const QList<QByteArray> tracks = findBreakTracks(folder);
  ASSERT_EQ(tracks.size(), 4);
  BreakMusicSettings settings;
  settings.folder = folder;
  {
    Director d;
    // The place loaded from the file is handed in before the settings, so the first read can use
    // it.
    d.director.keepPlaceIn(file, BreakMusicPlace::load(file));
    d.choose(settings);
    EXPECT_EQ(d.output.take(), (Calls{"tracks:4", "volume:50", "in:2"})) << "nothing kept yet: the first track";
    d.output.index = 2;
    d.director.trackStarted(2);
    ASSERT_TRUE(waitFor([&] { return BreakMusicPlace::load(file).track == tracks.at(2); }))
        << "kept as the track starts";
    d.output.seconds = 42.5;
    d.director.setBetweenSongs(false);
    ASSERT_TRUE(waitFor([&] { return BreakMusicPlace::load(file).seconds == 42.5; })) << "and as a song starts";
    // This value is set but never reported while the scope is open; it only reaches the file when
    // the director is destroyed, as checked at 389.
    d.output.seconds = 44.0;
  }
  EXPECT_EQ(BreakMusicPlace::load(file), (BreakMusicPlace{tracks.at(2), 44.0})) << "and at the end";
  {
    Director d;
    d.director.keepPlaceIn(file, BreakMusicPlace::load(file));
    d.choose(settings);
    // The kept track is index 2 of the read list, so the output is started from there at the kept
    // 44 seconds.
    EXPECT_EQ(d.output.take(), (Calls{"tracks:4", "volume:50", "from:2", "in:2"}));
    EXPECT_EQ(d.output.fromSeconds, 44.0);
    // Its start is not taken for a new track from its beginning.
    d.output.index = 2;
    d.director.trackStarted(2);
    // After resuming, the start of track 2 does not reset the kept position to 0.
    EXPECT_EQ(d.director.place(), (BreakMusicPlace{tracks.at(2), 44.0}));
  }
  // A kept track that is not in the folder's list is ignored, so no from call is made and playback
  // starts at the first track.
  BreakMusicPlace{"/gone/elsewhere.mp3", 10.0}.save(file);
  {
    Director d;
    d.director.keepPlaceIn(file, BreakMusicPlace::load(file));
    d.choose(settings);
    EXPECT_EQ(d.output.take(), (Calls{"tracks:4", "volume:50", "in:2"}));
  }
}

TEST(BreakMusicSettings, KeptBetweenRunsAndBroughtIntoRange) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("breakmusic.conf"));
  // Loading a file that does not exist yet gives a default-constructed settings value.
  EXPECT_EQ(BreakMusicSettings::load(file), BreakMusicSettings()) << "defaults: 2 s in, 1 s out, on";
  BreakMusicSettings settings;
  settings.folder = QStringLiteral("/music/break");
  settings.volume = 35;
  settings.fadeInSeconds = 0.25;
  settings.fadeOutSeconds = 4.5;
  settings.shuffle = true;
  settings.on = false;
  settings.save(file);
  EXPECT_EQ(BreakMusicSettings::load(file), settings);
  settings.fadeInSeconds = 0.1;
  settings.fadeOutSeconds = 60;
  settings.volume = 300;
  // Out-of-range values are saved as they are; they are corrected when loaded: a 0.1 s fade in
  // comes back as 0.25, 60 s out as 5.0 and a volume of 300 as 100.
  settings.save(file);
  const BreakMusicSettings back = BreakMusicSettings::load(file);
  EXPECT_EQ(back.fadeInSeconds, 0.25);
  EXPECT_EQ(back.fadeOutSeconds, 5.0);
  EXPECT_EQ(back.volume, 100);
}

}  // namespace
}  // namespace melvora
