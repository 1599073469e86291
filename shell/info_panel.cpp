#include "shell/info_panel.h"

#include <QCloseEvent>
#include <QColor>
#include <QCursor>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFont>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <qdrawutil.h>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <string>
#include <utility>

#include "engine/job_window.h"
#include "shell/fade.h"
#include "shell/maker.h"

namespace kv {

bool LMALI = false;

namespace {

LinkOpener& Opener() {
  static LinkOpener opener = [](const QUrl& url) { QDesktopServices::openUrl(url); };
  return opener;
}

// One opening of the panel; lives on the stack of the POKAZI that opened it,
// which cannot return while its panel exists.
struct Opening {
  QEventLoop loop;
  QPointer<QWidget> panel;
  bool ended = false;

  void End() {
    if (ended) return;
    ended = true;
    loop.exit();
  }
};

// The opening whose panel is the one LMALI speaks of.
Opening* g_current = nullptr;
// Set from the start of a fade to the end of the release, so that a pointer
// move dispatched meanwhile cannot release the same panel a second time.
bool g_releasing = false;

// The panel is gone, however it went: LMALI must follow, and the opening's
// loop ends (only that one: every other wait is its owner's to end).
void PanelGone(Opening* opening) {
  if (g_current == opening) {
    g_current = nullptr;
    LMALI = false;
  }
  opening->End();
}

class PanelWindow : public QWidget {
 public:
  // A window of the tool kind, as the window systems know an owned window: the
  // main window is its transient parent, it stays in front of it and gets no
  // taskbar entry of its own. A plain top-level window would be none of these.
  PanelWindow(QWidget* owner, Opening* opening)
      : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint), opening_(opening) {}

 protected:
  // The panel offers no way to close it, but the window system may (a close
  // keystroke while it is active): the panel then counts as gone.
  void closeEvent(QCloseEvent* event) override {
    event->accept();
    if (opening_ != nullptr) PanelGone(std::exchange(opening_, nullptr));
  }
  // Its grey painted by itself: a window with a transparent background (the
  // panel on Wayland) is not filled with its colour by the tool kit.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
  }

 private:
  Opening* opening_;
};

// The frame "frra": the etched line of a group box without a caption and
// nothing inside it, so the panel's own colour shows through. (The style's
// group box shades its inside.)
class FrameBox : public QGroupBox {
 public:
  using QGroupBox::QGroupBox;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    qDrawShadeRect(&painter, rect(), palette(), /*sunken=*/true, /*lineWidth=*/1);
  }
};

class LinkLabel : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return QLabel::mousePressEvent(event);
    pressed_ = true;
    event->accept();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton || !pressed_) return QLabel::mouseReleaseEvent(event);
    pressed_ = false;
    event->accept();
    if (rect().contains(event->position().toPoint())) {
      // What the opener makes of the address is not examined.
      Opener()(QUrl(QString::fromUtf8(maker::kWebAddress)));
    }
  }

 private:
  bool pressed_ = false;
};

std::string WithoutScheme(const std::string& address) {
  const std::size_t at = address.find("://");
  return at == std::string::npos ? address : address.substr(at + 3);
}

struct PanelLabel {
  const char* name;
  int row, column, width, height;
  std::string text;
};

QWidget* BuildPanel(QWidget* form, Opening* opening) {
  auto* panel = new PanelWindow(form, opening);
  panel->setObjectName(QStringLiteral("Mali"));
  panel->setWindowTitle(QStringLiteral("Meni"));
  // Shades worked out from the panel's grey, so that the frame's etched line
  // is drawn in the panel's colours.
  QPalette colours(QColor(100, 100, 100), QColor(100, 100, 100));
  colours.setColor(QPalette::WindowText, QColor(220, 220, 220));
  panel->setPalette(colours);
  panel->setAutoFillBackground(true);
  // Wayland gives a window no opacity: the fade paints the panel transparent
  // instead, which takes a window that can be (set before it is first shown).
  if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
    panel->setAttribute(Qt::WA_TranslucentBackground);
  }
  panel->setFont(QFont(QStringLiteral("Arial"), 9));
  panel->setGeometry(785, 350, 340, 490);

  auto* frame = new FrameBox(panel);
  frame->setObjectName(QStringLiteral("frra"));
  frame->setGeometry(1, 1, 340, 490);

  const PanelLabel labels[] = {
      {"llaa00", 20, 20, 300, 20, " Verzija 2.3"},
      {"llaa01a", 50, 20, 300, 20, " Korvalt /? prikazuje opcije"},
      {"llaa01", 80, 20, 300, 20, " 437->Latin2 prebacuje iz 437 u 852"},
      {"llaa02", 110, 20, 300, 20, " Latin2->437 prebacuje iz 852 u 437"},
      {"llaa03", 140, 20, 300, 20, " Ako je uključeno 'Pakiranje' baza će nakon"},
      {"llaa04", 158, 20, 300, 20, " prebacivanja kodne strane biti pakirana "},
      {"llaa05", 188, 20, 300, 20, " Ako je uključeno reindeksiranje baza će nakon"},
      {"llaa06", 206, 20, 300, 20, " prebacivanja kodne strane biti reindeksirana"},
      {"llaa07", 236, 20, 300, 20, " Reindeksiranje (852) - samo reindeksira u CP 852"},
      {"llaa08", 266, 20, 300, 20, " Reindeksiranje (427) - samo reindeksira u CP 437"},
      {"llaa09", 296, 20, 300, 20, " Program piše log u 'izlaz.log', a ako postoji"},
      {"llaa10", 312, 20, 300, 20, " preimenuje ga u 'izlazlog.old' tako ako program"},
      {"llaa11", 328, 20, 300, 20, " stane zbog neke greške može se vidjeti gdje je "},
      {"llaa12", 344, 20, 300, 20, " stao. Onda se u programu označe sve baze do "},
      {"llaa13", 360, 20, 300, 20, " zadnje u logu (Shift-Click) te pritisne Delete."},
      {"llaa14", 390, 20, 300, 20, " Nakon prebacivanja provjeriti zaglavlje sa initom!"},
      {"llaa15", 420, 20, 300, 20, maker::kNotice},
      {"link1", 436, 20, 70, 24, WithoutScheme(maker::kWebAddress)},
      {"llaa16", 452, 20, 300, 20, std::string(" ") + maker::kEmail},
  };
  for (const PanelLabel& entry : labels) {
    const bool is_link = std::string(entry.name) == "link1";
    QLabel* label = is_link ? new LinkLabel(panel) : new QLabel(panel);
    label->setObjectName(QString::fromLatin1(entry.name));
    label->setText(QString::fromStdString(entry.text));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setGeometry(entry.column, entry.row, entry.width, entry.height);
    if (is_link) {
      QFont underlined = label->font();
      underlined.setUnderline(true);
      label->setFont(underlined);
      label->setCursor(Qt::PointingHandCursor);
    }
  }
  return panel;
}

// Fade, release, LMALI false. The release is done here and now rather than by a
// deferred delete: that would not run while a job started from the panel's loop
// dispatches messages, and the panel's loop would wait for the job's end.
void ReleasePanel() {
  Opening* opening = g_current;
  if (opening == nullptr) {
    LMALI = false;
    return;
  }
  struct Releasing {
    Releasing() { g_releasing = true; }
    ~Releasing() { g_releasing = false; }
  } releasing;
  QPointer<QWidget> panel = opening->panel;
  FADE(panel);
  // The opening outlives this call: its POKAZI is below us on the stack.
  delete panel.data();
  PanelGone(opening);
}

}  // namespace

LinkOpener SetLinkOpener(LinkOpener opener) { return std::exchange(Opener(), std::move(opener)); }

void POKAZI(QWidget* form, JobWindow& window) {
  if (window.IsBusy() || LMALI) return;

  Opening opening;
  QWidget* panel = BuildPanel(form, &opening);
  opening.panel = panel;
  QObject::connect(panel, &QObject::destroyed, &opening.loop, [&opening] { PanelGone(&opening); });

  struct Leave {
    Opening& opening;
    ~Leave() {
      if (g_current == &opening) {
        g_current = nullptr;
        LMALI = false;
      }
      // A panel closed by other means is only hidden; it goes with its opening.
      delete opening.panel.data();
    }
  } leave{opening};

  g_current = &opening;
  LMALI = true;  // before the show: a move dispatched meanwhile finds the panel open
  panel->show();
  panel->activateWindow();
  if (!opening.ended) opening.loop.exec();
}

void LABCLICK(QWidget* form, JobWindow& window, int y, int x) {
  if (g_releasing) return;
  if (!LMALI) {
    if (300 < y && y < 400 && 590 < x && x < 610) POKAZI(form, window);
    return;
  }
  if (y < 300 || y > 400 || x < 590) ReleasePanel();
}

}  // namespace kv
