#include "media/mpvvideowidget.h"

#include "media/mpvplayer.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QWindow>

#include <mpv/render_gl.h>

namespace melvora {

MpvVideoWidget::MpvVideoWidget(MpvPlayer& player, QWidget* parent) : QOpenGLWidget(parent), player_(player) {
  setContextMenuPolicy(Qt::NoContextMenu);
  connect(&player_, &MpvPlayer::loadStarted, this, [this] { awaitingFirstFrame_ = true; });
}

MpvVideoWidget::~MpvVideoWidget() {
  // The base class destroys the GL context after this body has run; its
  // aboutToBeDestroyed must not reach this half-destroyed object.
  if (QOpenGLContext* gl = context()) disconnect(gl, nullptr, this, nullptr);
  releaseRenderer();
}

void* MpvVideoWidget::procAddress(void* /*context*/, const char* name) {
  QOpenGLContext* current = QOpenGLContext::currentContext();
  if (!current) return nullptr;
  return reinterpret_cast<void*>(current->getProcAddress(QByteArray(name)));
}

void MpvVideoWidget::initializeGL() {
  // A GL context replaced by Qt (the widget moved to another window) gets a
  // new render context; the old one went with aboutToBeDestroyed.
  if (render_ || !player_.isValid()) return;
  mpv_opengl_init_params glInit{&MpvVideoWidget::procAddress, nullptr};
  mpv_render_param params[] = {
      {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
      {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glInit},
      {MPV_RENDER_PARAM_INVALID, nullptr},
  };
  if (mpv_render_context_create(&render_, player_.handle(), params) < 0) {
    // No picture, but sound and every operation still work.
    render_ = nullptr;
    return;
  }
  mpv_render_context_set_update_callback(render_, &QueuedCall::post, &renderUpdate_);
  connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &MpvVideoWidget::releaseRenderer,
          Qt::DirectConnection);
  player_.setVideoEnabled(true);
}

void MpvVideoWidget::releaseRenderer() {
  if (!render_) return;
  makeCurrent();
  // Freeing first lets libmpv shut its video output down against this very
  // context; only then is the picture switched off for the files to come.
  mpv_render_context_free(render_);
  render_ = nullptr;
  doneCurrent();
  player_.setVideoEnabled(false);
}

bool MpvVideoWidget::onScreen() const {
  if (!isVisible()) return false;
  const QWindow* window = this->window()->windowHandle();
  return window && window->isExposed();
}

void MpvVideoWidget::handleRenderUpdate() {
  if (!render_) return;
  if (!(mpv_render_context_update(render_) & MPV_RENDER_UPDATE_FRAME)) return;
  framePending_ = true;
  if (onScreen()) {
    update();
    return;
  }
  // Nobody sees the picture: take the frame without drawing it, so libmpv
  // never waits on us.
  makeCurrent();
  int skip = 1;
  mpv_render_param params[] = {
      {MPV_RENDER_PARAM_SKIP_RENDERING, &skip},
      {MPV_RENDER_PARAM_INVALID, nullptr},
  };
  mpv_render_context_render(render_, params);
  doneCurrent();
  framePending_ = false;
}

void MpvVideoWidget::paintGL() {
  if (!render_) {
    QOpenGLFunctions* gl = context()->functions();
    gl->glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    return;
  }
  const qreal ratio = devicePixelRatioF();
  mpv_opengl_fbo fbo{static_cast<int>(defaultFramebufferObject()), static_cast<int>(width() * ratio),
                     static_cast<int>(height() * ratio), 0};
  int flipY = 1;
  mpv_render_param params[] = {
      {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
      {MPV_RENDER_PARAM_FLIP_Y, &flipY},
      {MPV_RENDER_PARAM_INVALID, nullptr},
  };
  mpv_render_context_render(render_, params);
  const bool drewNewFrame = framePending_;
  framePending_ = false;
  if (drewNewFrame && awaitingFirstFrame_) {
    awaitingFirstFrame_ = false;
    Q_EMIT firstFrameDrawn();
  }
}

}  // namespace melvora
