// The picture of an MpvPlayer, drawn by libmpv's OpenGL render API into this
// widget's framebuffer. Nothing runs while nothing changes: libmpv's update
// callback queues a repaint onto the GUI thread, and only then is a frame
// drawn. While the window is hidden, new frames are consumed without being
// drawn, so playback never waits for a window nobody sees.
//
// The render context lives as long as the widget's GL context; it is freed,
// with that context current, before the context or the widget goes, and
// always before the player it draws for.
#pragma once

#include "media/mpvhandle.h"

#include <QOpenGLWidget>

struct mpv_render_context;

namespace melvora {

class MpvPlayer;

class MpvVideoWidget final : public QOpenGLWidget {
  Q_OBJECT

 public:
  explicit MpvVideoWidget(MpvPlayer& player, QWidget* parent = nullptr);
  ~MpvVideoWidget() override;

  // Frees the render context now (the player turns its picture off). Safe
  // to call more than once.
  void releaseRenderer();
  bool hasRenderer() const { return render_ != nullptr; }

 Q_SIGNALS:
  // The first video frame drawn on screen after a new file was opened.
  void firstFrameDrawn();

 protected:
  void initializeGL() override;
  void paintGL() override;

 private:
  static void* procAddress(void* context, const char* name);
  void handleRenderUpdate();
  bool onScreen() const;

  MpvPlayer& player_;
  mpv_render_context* render_ = nullptr;
  QueuedCall renderUpdate_{this, [this] { handleRenderUpdate(); }};
  bool framePending_ = false;
  bool awaitingFirstFrame_ = false;
};

}  // namespace melvora
