// The owner-drawn push buttons of the main window.
#pragma once

#include <QPixmap>
#include <QPushButton>

namespace kv {

// A push button drawn by us: the image at the left, vertically centred, the
// caption centred in the rest.
class ImageButton : public QPushButton {
  Q_OBJECT
 public:
  ImageButton(const QString& text, const QPixmap& image, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap image_;
};

}  // namespace kv
