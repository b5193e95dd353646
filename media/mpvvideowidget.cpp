#include "media/mpvvideowidget.h"

#include "media/mpvplayer.h"

#include <QExposeEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QVBoxLayout>
#include <QWindow>

#include <mpv/render_gl.h>

namespace melvora {

// The native window the picture is drawn in. Input passes through it to the
// widgets below (the window system sends it to the parent window).
class MpvVideoWidget::Surface final : public QWindow {
 public:
  explicit Surface(MpvVideoWidget& owner) : owner_(owner) {
    setSurfaceType(QSurface::OpenGLSurface);
    setFlags(Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
  }

 protected:
  void exposeEvent(QExposeEvent* /*event*/) override {
    if (isExposed()) owner_.draw();
  }
  void resizeEvent(QResizeEvent* /*event*/) override {
    if (isExposed()) owner_.draw();
  }

 private:
  MpvVideoWidget& owner_;
};

MpvVideoWidget::MpvVideoWidget(MpvPlayer& player, QWidget* parent) : QWidget(parent), player_(player) {
  setContextMenuPolicy(Qt::NoContextMenu);
  surface_ = new Surface(*this);
  QWidget* container = QWidget::createWindowContainer(surface_, this);
  // The mouse is this widget's business: moves (tracked), clicks and menus
  // go on from the container to here.
  container->setAttribute(Qt::WA_TransparentForMouseEvents);
  container->setMouseTracking(true);
  container->setFocusPolicy(Qt::NoFocus);
  // A native window of its own holds the picture's, so that native siblings
  // of this widget (a bar over the picture) can be stacked above it.
  container->winId();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(container);
  connect(&player_, &MpvPlayer::loadStarted, this, [this] { awaitingFirstFrame_ = true; });
  // Nothing left to show: the picture goes black at once.
  connect(&player_, &MpvPlayer::mediaEnded, this, [this] {
    if (onScreen() && !player_.isLoading()) draw();
  });
}

MpvVideoWidget::~MpvVideoWidget() { releaseRenderer(); }

void* MpvVideoWidget::procAddress(void* /*context*/, const char* name) {
  QOpenGLContext* current = QOpenGLContext::currentContext();
  if (!current) return nullptr;
  return reinterpret_cast<void*>(current->getProcAddress(QByteArray(name)));
}

bool MpvVideoWidget::ensureRenderer() {
  if (!gl_) {
    gl_ = std::make_unique<QOpenGLContext>();
    gl_->setFormat(surface_->requestedFormat());
    if (!gl_->create()) {
      gl_.reset();
      return false;
    }
  }
  if (!gl_->makeCurrent(surface_)) return false;
  if (render_ || !player_.isValid()) return true;
  mpv_opengl_init_params glInit{&MpvVideoWidget::procAddress, nullptr};
  mpv_render_param params[] = {
      {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
      {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glInit},
      {MPV_RENDER_PARAM_INVALID, nullptr},
  };
  if (mpv_render_context_create(&render_, player_.handle(), params) < 0) {
    // No picture, but sound and every operation still work.
    render_ = nullptr;
    return true;
  }
  mpv_render_context_set_update_callback(render_, &QueuedCall::post, &renderUpdate_);
  player_.setVideoEnabled(true);
  return true;
}

void MpvVideoWidget::releaseRenderer() {
  if (!render_) return;
  // Freeing with the context current lets libmpv shut its video output down
  // against it; only then is the picture switched off for the files to come.
  QOffscreenSurface fallback;
  const bool ownWindow = surface_->handle() != nullptr;
  if (!ownWindow) fallback.create();
  if (gl_) gl_->makeCurrent(ownWindow ? static_cast<QSurface*>(surface_) : &fallback);
  mpv_render_context_free(render_);
  render_ = nullptr;
  if (gl_) gl_->doneCurrent();
  player_.setVideoEnabled(false);
}

QWindow* MpvVideoWidget::surface() const { return surface_; }

bool MpvVideoWidget::onScreen() const { return isVisible() && surface_->isExposed(); }

void MpvVideoWidget::handleRenderUpdate() {
  if (!render_) return;
  if (!(mpv_render_context_update(render_) & MPV_RENDER_UPDATE_FRAME)) return;
  framePending_ = true;
  if (onScreen()) {
    draw();
    return;
  }
  // Nobody sees the picture: take the frame without drawing it, so libmpv
  // never waits on us.
  if (!gl_ || !gl_->makeCurrent(surface_)) {
    // No window yet to make the context current on: the frame stays pending
    // and is drawn once the window is shown.
    return;
  }
  skipFrame();
  framePending_ = false;
}

void MpvVideoWidget::skipFrame() {
  int skip = 1;
  mpv_render_param params[] = {
      {MPV_RENDER_PARAM_SKIP_RENDERING, &skip},
      {MPV_RENDER_PARAM_INVALID, nullptr},
  };
  mpv_render_context_render(render_, params);
}

void MpvVideoWidget::draw() {
  if (!surface_->isExposed() || !ensureRenderer()) return;
  const qreal ratio = surface_->devicePixelRatio();
  const int width = static_cast<int>(surface_->width() * ratio);
  const int height = static_cast<int>(surface_->height() * ratio);
  const bool picture = render_ && (player_.hasMedia() || player_.isLoading());
  if (picture) {
    mpv_opengl_fbo fbo{static_cast<int>(gl_->defaultFramebufferObject()), width, height, 0};
    int flipY = 1;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
        {MPV_RENDER_PARAM_FLIP_Y, &flipY},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context_render(render_, params);
  } else {
    // The engine may still hand over a last frame of the song that went:
    // take it without showing it, or the engine waits for it.
    if (render_) skipFrame();
    QOpenGLFunctions* gl = gl_->functions();
    gl->glViewport(0, 0, width, height);
    gl->glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    gl->glClear(GL_COLOR_BUFFER_BIT);
  }
  gl_->swapBuffers(surface_);
  const bool drewNewFrame = picture && framePending_;
  framePending_ = false;
  Q_EMIT frameDrawn();
  if (drewNewFrame && awaitingFirstFrame_) {
    awaitingFirstFrame_ = false;
    Q_EMIT firstFrameDrawn();
  }
}

}  // namespace melvora
