#include "shell/fade.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLatin1String>
#include <QString>
#include <QObject>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdint>

#ifdef _WIN32
#include "shell/windows_shell.h"
#endif
#ifdef KORVALT_HAVE_XCB
#include <QGuiApplication>
#include <xcb/xcb.h>
#endif

namespace kv {
namespace {

// The blend on the original platform held the thread: nothing the user did was
// handled until it ended. Our blend steps in an event loop of its own, so input
// that is already on its way to a handler is stopped here for its duration.
class InputBlocker : public QObject {
 public:
  InputBlocker() { qApp->installEventFilter(this); }
  ~InputBlocker() override { qApp->removeEventFilter(this); }
  InputBlocker(const InputBlocker&) = delete;
  InputBlocker& operator=(const InputBlocker&) = delete;

 protected:
  bool eventFilter(QObject*, QEvent* event) override { return event->isInputEvent(); }
};

constexpr int kStepMs = 15;

// How the blend shows. An X server (through its compositor) and Windows take
// a window's opacity. Wayland has none; there a window made with a transparent
// background (the information panel is, on Wayland) is blended by painting it
// more transparent at each step. Elsewhere (offscreen, minimal, or a window
// that cannot be transparent) the blend only takes its time and the window
// hides at the end: setting an opacity there would only warn.
enum class BlendBy { kNothing, kWindowOpacity, kPainting };

BlendBy HowToBlend(const QWidget& window) {
  const QString platform = QGuiApplication::platformName();
  if (platform == QLatin1String("xcb") || platform == QLatin1String("windows")) return BlendBy::kWindowOpacity;
  return window.testAttribute(Qt::WA_TranslucentBackground) ? BlendBy::kPainting : BlendBy::kNothing;
}

// A picture of the window laid over all of it and painted, step by step, more
// transparent: what lies beneath shows through the window's own pixels.
class FadingPicture : public QWidget {
 public:
  explicit FadingPicture(QWidget* window) : QWidget(window), picture_(window->grab()) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(window->rect());
    raise();
    show();
  }

  // Painted and handed to the window system before this returns.
  void SetOpacity(qreal opacity) {
    opacity_ = opacity;
    repaint();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(opacity_);
    painter.drawPixmap(0, 0, picture_);
  }

 private:
  QPixmap picture_;
  qreal opacity_ = 1.0;
};

// Each step of the blend goes to the display server before the next is made.
// What Qt asks of the X server waits in its connection until the program next
// waits for the server's events, which the blend's loop, woken by its timer
// alone, never does: the server, and with it the compositor, would see only
// the opacity the window ends with.
void ReachDisplayServer() {
#ifdef KORVALT_HAVE_XCB
  if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) xcb_flush(x11->connection());
#endif
}

}  // namespace

std::optional<int> ANIMATEWND(QWidget* window, int milliseconds, int flags) {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return std::nullopt;
  if (window == nullptr || !window->isWindow()) return 0;
  if ((flags & kAwBlend) == 0 || (flags & kAwHide) == 0) return 0;
  if (window->isHidden()) return 0;
#ifdef _WIN32
  if (win::OnSystemWindows()) {
    const std::optional<int> animated = win::AnimateWindowByName(window, milliseconds, flags);
    // The system hid the window; Qt must know it is hidden, for a later show.
    if (animated.has_value() && *animated != 0) window->hide();
    return animated;
  }
#endif

  // The duration is an unsigned 32-bit count, as the window animation takes it.
  const auto duration = static_cast<std::int64_t>(static_cast<std::uint32_t>(milliseconds));
  QPointer<QWidget> target(window);
  const qreal start_opacity = window->windowOpacity();
  const BlendBy how = HowToBlend(*window);
  QPointer<FadingPicture> picture;
  if (how == BlendBy::kPainting && duration > 0) picture = new FadingPicture(window);

  if (duration > 0) {
    InputBlocker blocker;
    QEventLoop loop;
    QElapsedTimer clock;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(kStepMs);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
      if (target.isNull()) {
        loop.exit();
        return;
      }
      const std::int64_t elapsed = clock.elapsed();
      if (elapsed >= duration) {
        loop.exit();
        return;
      }
      const qreal opacity = start_opacity * (1.0 - static_cast<double>(elapsed) / duration);
      if (how == BlendBy::kWindowOpacity) {
        target->setWindowOpacity(opacity);
        ReachDisplayServer();
      } else if (picture != nullptr) {
        picture->SetOpacity(opacity);
      }
    });
    QObject::connect(window, &QObject::destroyed, &loop, [&loop] { loop.exit(); });
    clock.start();
    tick.start();
    // Window-system input stays queued until the blend is over.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  }

  if (target.isNull()) return 0;
  target->hide();
  delete picture.data();
  if (how == BlendBy::kWindowOpacity) target->setWindowOpacity(start_opacity);
  return 1;
}

void FADE(QWidget* window) {
  QPointer<QWidget> target(window);
  const std::optional<int> result = ANIMATEWND(window, 200, 589824);
  if (result.has_value() && *result == 0 && !target.isNull()) target->hide();
}

}  // namespace kv
