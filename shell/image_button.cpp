#include "shell/image_button.h"

#include <QIcon>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace kv {

ImageButton::ImageButton(const QString& text, const QPixmap& image, QWidget* parent)
    : QPushButton(text, parent), image_(image) {}

void ImageButton::paintEvent(QPaintEvent*) {
  QStylePainter p(this);
  QStyleOptionButton opt;
  initStyleOption(&opt);
  opt.text.clear();
  opt.icon = QIcon();
  p.drawControl(QStyle::CE_PushButtonBevel, opt);

  const int shift = isDown() ? 1 : 0;
  QPixmap shown = image_;
  if (!isEnabled()) shown = QIcon(image_).pixmap(image_.size(), QIcon::Disabled);
  const int ix = 4 + shift;
  const int iy = (height() - image_.height()) / 2 + shift;
  p.drawPixmap(ix, iy, shown);

  QRect text_rect(ix + image_.width(), shift, width() - ix - image_.width() - 4, height());
  p.drawItemText(text_rect, Qt::AlignCenter, palette(), isEnabled(), text(), QPalette::ButtonText);
  if (hasFocus()) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = rect().adjusted(4, 4, -4, -4);
    p.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
  }
}

}  // namespace kv
