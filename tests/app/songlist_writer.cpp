// Child process of the song-list crash tests: adds the songs of
// songlist_rows.h one after another, each saved as the program saves it,
// and prints "added <n>" (and "played <n>") on stdout once that change is
// on the disk, until it is killed.
//
//   songlist_writer store <folder>    the list and its store, no window
//   songlist_writer window <folder>   the real main window, its "&Add Song"
//                                     and double-click on a row
#include "app/form1.h"
#include "app/songlist.h"
#include "app/songliststore.h"
#include "rows/reportlistmodel.h"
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
  app::SongListStore store(folder);
  if (store.open().start != app::SongListStore::Start::Saving) return 2;
  ReportListModel list(app::songListColumns());
  SongRecord song;
  for (int i = 1; i <= kMaxSongs; ++i) {
    if (app::addSong(list, song, test::childTable(i), test::childTitle(i), test::childPath(i)) !=
        app::AddSongResult::Added)
      return 3;
    if (!store.save(app::songsOf(list))) return 4;
    report("added", i);
    if (test::childPlays(i)) {
      app::markPlayed(list, i);
      if (!store.save(app::songsOf(list))) return 4;
      report("played", i);
    }
  }
  return 0;
}

int runWindow(int argc, char** argv, const QString& folder) {
  QApplication application(argc, argv);
  test::FakePlayerHost host;
  test::FakeDialogs dialogs;
  app::SongListStore store(folder);
  test::RealServices formServices;
  Form1 form(formServices.with(dialogs, host));
  form.useSongListStore(store);
  if (!dialogs.messages.empty() || !store.saving()) return 2;
  int i = 0;
  QTimer step;
  QObject::connect(&step, &QTimer::timeout, [&] {
    ++i;
    form.Text1->setText(test::childPath(i));
    form.Text3->setText(test::childTitle(i));
    dialogs.inputAnswers.push_back(test::childTable(i));
    form.Command8_Click();
    report("added", form.songList().count());
    if (test::childPlays(i)) {
      form.ListView1_ItemClick(i);
      form.ListView1_DblClick();
      report("played", i);
    }
  });
  step.start(0);
  return QApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 1;
  const QString folder = QString::fromLocal8Bit(argv[2]);
  if (std::strcmp(argv[1], "store") == 0) return runStore(folder);
  if (std::strcmp(argv[1], "window") == 0) return runWindow(argc, argv, folder);
  return 1;
}
