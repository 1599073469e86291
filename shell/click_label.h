// A label that reports a click (the "?" of the main window).
#pragma once

#include <QLabel>

namespace kv {

// A click is a left press and a left release inside the label.
class ClickLabel : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;
 signals:
  void clicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool pressed_ = false;
};

}  // namespace kv
