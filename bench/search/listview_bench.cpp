// The result list view with a million rows: announcing them after a batch
// and showing the window, scrolling to the end, and clearing.
//
//   listview_rows: rows in the list
//   listview_fill_and_show_ms: batch append + first paint
//   listview_scroll_to_end_ms: scrollToBottom + paint
//   listview_clear_ms: clear + paint
#include "rows/reportlistmodel.h"
#include "rows/rowappender.h"
#include "widgets/reportlistview.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  constexpr int kRows = 1000000;
  melvora::ReportListModel model(
      {{QStringLiteral("NO"), 500}, {QStringLiteral("FileName"), 5000}, {QStringLiteral("FilePath"), 7000}});
  melvora::ReportListView view(&model);
  view.resize(800, 400);
  view.show();
  QApplication::processEvents();

  QElapsedTimer timer;
  timer.start();
  {
    melvora::RowAppender rows(model);
    const quint32 folder = rows.addFolder(QStringLiteral("/media/karaoke/Artist/"));
    for (int i = 1; i <= kRows; ++i) rows.addFileRow(folder, QLatin1StringView("Some Artist - Some Title.avi"));
  }
  view.repaint();
  QApplication::processEvents();
  const double fillMs = double(timer.nsecsElapsed()) / 1e6;

  timer.restart();
  view.scrollToBottom();
  view.repaint();
  QApplication::processEvents();
  const double scrollMs = double(timer.nsecsElapsed()) / 1e6;

  timer.restart();
  model.clear();
  view.repaint();
  QApplication::processEvents();
  const double clearMs = double(timer.nsecsElapsed()) / 1e6;

  std::printf("listview_rows: %d\nlistview_fill_and_show_ms: %.1f\nlistview_scroll_to_end_ms: %.1f\nlistview_clear_ms: %.1f\n",
              kRows, fillMs, scrollMs, clearMs);
  return 0;
}
