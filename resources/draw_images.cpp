// Draws the program's two images; the results are committed beside it.
//   project41.bmp: 32 x 32, 24 bits per pixel (a table with converting arrows)
//   s96.ico:       32 x 32 and 24 x 24 (an index card with a lightning stroke)
// Built with the rest as korvalt-draw-images; `build/shell/korvalt-draw-images
// resources` writes them again into the given folder.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "platform/base/coding.h"

static QImage DrawTable() {
  QImage img(32, 32, QImage::Format_RGB888);
  img.fill(QColor(192, 192, 192));
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  // a drum of records
  p.setPen(QPen(QColor(0, 0, 96), 1));
  p.setBrush(QColor(64, 112, 200));
  p.drawRect(QRectF(5.5, 8.5, 16, 16));
  p.drawEllipse(QRectF(5.5, 20.5, 16, 8));
  p.setBrush(QColor(120, 170, 240));
  p.drawEllipse(QRectF(5.5, 4.5, 16, 8));
  p.setPen(QPen(QColor(220, 230, 255), 1));
  p.drawLine(QPointF(8, 15), QPointF(19, 15));
  p.drawLine(QPointF(8, 19), QPointF(19, 19));
  // two arrows, there and back
  p.setPen(QPen(QColor(176, 0, 0), 2));
  p.drawLine(QPointF(23, 11), QPointF(30, 11));
  p.drawLine(QPointF(27, 8), QPointF(30, 11));
  p.drawLine(QPointF(27, 14), QPointF(30, 11));
  p.setPen(QPen(QColor(0, 128, 0), 2));
  p.drawLine(QPointF(23, 22), QPointF(30, 22));
  p.drawLine(QPointF(23, 22), QPointF(26, 19));
  p.drawLine(QPointF(23, 22), QPointF(26, 25));
  return img;
}

static QImage DrawCard(int size) {
  QImage img(size, size, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 32.0, size / 32.0);
  p.setPen(QPen(QColor(80, 60, 20), 1.5));
  p.setBrush(QColor(250, 236, 180));
  p.drawRoundedRect(QRectF(3, 6, 24, 20), 2, 2);
  p.setPen(QPen(QColor(120, 100, 60), 1));
  for (int y = 12; y <= 22; y += 4) p.drawLine(QPointF(6, y), QPointF(18, y));
  QPainterPath bolt;
  bolt.moveTo(24, 2);
  bolt.lineTo(17, 17);
  bolt.lineTo(22, 17);
  bolt.lineTo(18, 30);
  bolt.lineTo(29, 13);
  bolt.lineTo(24, 13);
  bolt.closeSubpath();
  p.setPen(QPen(QColor(140, 60, 0), 1));
  p.setBrush(QColor(255, 170, 0));
  p.drawPath(bolt);
  return img;
}

static void Put16(QByteArray& b, int v) {
  char le[2];
  kv::base::EncodeLe16(le, static_cast<uint16_t>(v));
  b.append(le, 2);
}
static void Put32(QByteArray& b, quint32 v) {
  char le[4];
  kv::base::EncodeLe32(le, v);
  b.append(le, 4);
}

// One icon image as a 32-bit DIB with its AND mask, bottom-up.
static QByteArray Dib(const QImage& img) {
  const int w = img.width(), h = img.height();
  QByteArray b;
  Put32(b, 40); Put32(b, quint32(w)); Put32(b, quint32(h * 2)); Put16(b, 1); Put16(b, 32);
  Put32(b, 0); Put32(b, 0); Put32(b, 0); Put32(b, 0); Put32(b, 0); Put32(b, 0);
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) {
      QRgb c = img.pixel(x, y);
      b.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c))).append(char(qAlpha(c)));
    }
  }
  const int row_bytes = ((w + 31) / 32) * 4;
  for (int y = h - 1; y >= 0; --y) {
    QByteArray row(row_bytes, 0);
    for (int x = 0; x < w; ++x) {
      if (qAlpha(img.pixel(x, y)) == 0) row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
    }
    b.append(row);
  }
  return b;
}

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
  if (!DrawTable().save(folder.filePath("project41.bmp"), "BMP")) return 1;
  const QImage images[] = {DrawCard(32), DrawCard(24)};
  QByteArray ico;
  Put16(ico, 0); Put16(ico, 1); Put16(ico, 2);
  QByteArray data[2] = {Dib(images[0]), Dib(images[1])};
  quint32 offset = 6 + 16 * 2;
  for (int i = 0; i < 2; ++i) {
    ico.append(char(images[i].width())).append(char(images[i].height())).append(char(0)).append(char(0));
    Put16(ico, 1); Put16(ico, 32); Put32(ico, quint32(data[i].size())); Put32(ico, offset);
    offset += quint32(data[i].size());
  }
  ico.append(data[0]).append(data[1]);
  QFile f(folder.filePath("s96.ico"));
  if (!f.open(QIODevice::WriteOnly)) return 1;
  f.write(ico);
  return 0;
}
