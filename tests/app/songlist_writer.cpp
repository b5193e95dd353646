// Child process of the song-list crash tests: adds the songs of
// songlist_rows.h one after another, each saved as the program saves it,
// and prints "added <n>" (and "played <n>") on stdout once that change is
// on the disk (the window's saves waited for), until it is killed.
//
//   songlist_writer store <folder>    the list and its store, no window
//   songlist_writer window <folder>   the real main window saving its song
//                                     list, and its double-click on a row
//   songlist_writer rotation <folder> the main window with five tables taking
//                                     turns (Play Next, a hold); prints
//                                     "turns <order>" once all is saved,
//                                     then waits to be killed
#include "app/form1.h"
#include "common/textrules.h"
#include "queue/songliststore.h"
#include "tests/app/songlist_rows.h"
#include "tests/support/services.h"
#include "tests/support/fakedialogs.h"
#include "tests/support/fakeplayer.h"

#include <QApplication>
#include <QLineEdit>
#include <QTimer>

#include <cstdio>
#include <cstring>

using namespace melvora;

namespace {

void report(const char* what, int row) {
  std::printf("%s %d\n", what, row);
  std::fflush(stdout);
}

int runStore(const QString& folder) {
  queue::SongListStore store(folder);
  if (store.open().start != queue::SongListStore::Start::Saving) return 2;
  queue::SongQueue songs;
  for (int i = 1; i <= queue::kMaxSongs; ++i) {
    if (songs.add({test::childTable(i), test::childTitle(i), test::childPathBytes(i)}) != queue::AddResult::Added)
      return 3;
    if (!store.save(songs.songs())) return 4;
    report("added", i);
    if (test::childPlays(i)) {
      songs.markPlayed(i - 1);
      if (!store.save(songs.songs())) return 4;
      report("played", i);
    }
  }
  return 0;
}

int runWindow(int argc, char** argv, const QString& folder) {
  QApplication application(argc, argv);
  test::FakePlayerHost host;
  test::FakeDialogs dialogs;
  queue::SongListStore store(folder);
  test::RealServices formServices;
  Form1 form(formServices.with(dialogs, host));
  form.useSongListStore(store);
  if (!dialogs.messages.empty() || !store.saving()) return 2;
  int i = 0;
  QTimer step;
  QObject::connect(&step, &QTimer::timeout, [&] {
    ++i;
    form.songs().add({test::childTable(i), test::childTitle(i), test::childPathBytes(i)});
    // The window hands its saves to the store's thread: told once on the disk.
    store.finishWriting();
    report("added", form.songs().count());
    if (test::childPlays(i)) {
      form.ListView1_ItemClick(i);
      form.ListView1_DblClick();
      store.finishWriting();
      report("played", i);
    }
  });
  step.start(0);
  return QApplication::exec();
}

// The waiting tables in turn order, a held one in brackets: "T2,(T4),T1".
QString turnsText(const queue::Rotation& rotation) {
  QStringList names;
  for (const queue::Turn& turn : rotation.turns()) names << (turn.held ? u'(' + turn.name + u')' : turn.name);
  return names.join(u',');
}

int runRotation(int argc, char** argv, const QString& folder) {
  QApplication application(argc, argv);
  test::FakePlayerHost host;
  test::FakeDialogs dialogs;
  queue::SongListStore store(folder);
  test::RealServices formServices;
  Form1 form(formServices.with(dialogs, host));
  form.useSongListStore(store);
  if (!dialogs.messages.empty() || !store.saving()) return 2;
  for (int i = 1; i <= 12; ++i)
    form.songs().add({QStringLiteral("T%1").arg((i * 3) % 5 + 1), test::childTitle(i), test::childPathBytes(i)});
  form.mPlayNext_Click();
  form.mPlayNext_Click();
  formServices.rotation.hold(tableKey(u"T4"), true);
  form.mPlayNext_Click();
  formServices.rotation.move(tableKey(u"T1"), queue::rotation::Move::ToNext);
  store.finishWriting();
  std::printf("turns %s\n", turnsText(formServices.rotation).toUtf8().constData());
  std::fflush(stdout);
  return QApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 1;
  const QString folder = QString::fromLocal8Bit(argv[2]);
  if (std::strcmp(argv[1], "store") == 0) return runStore(folder);
  if (std::strcmp(argv[1], "window") == 0) return runWindow(argc, argv, folder);
  if (std::strcmp(argv[1], "rotation") == 0) return runRotation(argc, argv, folder);
  return 1;
}
