// The picture of an MpvPlayer, drawn by libmpv's OpenGL render API straight
// into a native window of its own that this widget holds: each frame is
// drawn once, into the buffer the window system shows, with no copy through
// an offscreen framebuffer and no recomposition of the window's other
// widgets. Nothing runs while nothing changes: libmpv's update callback
// queues a draw onto the GUI thread, and only then is a frame drawn. While
// the window is hidden, new frames are consumed without being drawn, so
// playback never waits for a window nobody sees. With no media the window
// is black: a song that failed to open leaves nothing of the one before.
//
// The picture's window lets the mouse through: clicks, double-clicks,
// movement and the context menu reach this widget and its parents as on
// any widget. Widgets meant to lie over the picture must be native windows
// themselves (QWidget::winId) and raised above it.
//
// The render context lives as long as the window's GL context; it is freed,
// with that context current, before the context or the widget goes, and
// always before the player it draws for. All of it runs on the GUI thread.
#pragma once

#include "media/mpvhandle.h"

#include <QWidget>

#include <memory>

class QOpenGLContext;
class QWindow;
struct mpv_render_context;

namespace melvora {

class MpvPlayer;

class MpvVideoWidget final : public QWidget {
  Q_OBJECT

 public:
  explicit MpvVideoWidget(MpvPlayer& player, QWidget* parent = nullptr);
  ~MpvVideoWidget() override;

  // Frees the render context now (the player turns its picture off). Safe
  // to call more than once.
  void releaseRenderer();
  bool hasRenderer() const { return render_ != nullptr; }
  // The native window the picture is drawn in.
  QWindow* surface() const;

 Q_SIGNALS:
  // The first video frame drawn on screen after a new file was opened.
  void firstFrameDrawn();
  // Any picture put on screen (a new frame, a redraw at a new size, black).
  void frameDrawn();

 private:
  class Surface;
  friend class Surface;

  static void* procAddress(void* context, const char* name);
  // Makes the GL context and the render context once the window exists.
  bool ensureRenderer();
  void handleRenderUpdate();
  // Lets libmpv consume its pending frame without drawing it (context
  // current).
  void skipFrame();
  // Draws what libmpv has now (or black without media) and shows it.
  void draw();
  bool onScreen() const;

  MpvPlayer& player_;
  Surface* surface_ = nullptr;
  std::unique_ptr<QOpenGLContext> gl_;
  mpv_render_context* render_ = nullptr;
  QueuedCall renderUpdate_{this, [this] { handleRenderUpdate(); }};
  bool framePending_ = false;
  bool awaitingFirstFrame_ = false;
};

}  // namespace melvora
