// The window a movie device draws into: its own top-level window, or a
// child inside the window whose handle came with "open ... parent".
// It only shows the latest frame, scaled to fit; the device renders.
#pragma once

#include <QImage>
#include <QWidget>

namespace melvora {

class MovieWindow final : public QWidget {
 public:
  explicit MovieWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

  void showFrame(const QImage& frame);
  const QImage& frame() const { return frame_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage frame_;
};

}  // namespace melvora
