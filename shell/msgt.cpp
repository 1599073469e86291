#include "shell/msgt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <QWidget>

#include "platform/codepage/codepage.h"
#ifdef _WIN32
#include "shell/windows_shell.h"
#endif

namespace kv {

namespace {

bool g_showable = true;
QString g_opener;

// Buttons of the low flag nibble, the first being the default unless
// kMbDefButton2 names the second.
struct ButtonChoice {
  QMessageBox::StandardButton button;
  int id;
};

std::vector<ButtonChoice> ButtonsOf(uint32_t flags) {
  switch (flags & 0xF) {
    case kMbOkCancel: return {{QMessageBox::Ok, kIdOk}, {QMessageBox::Cancel, kIdCancel}};
    case kMbYesNo: return {{QMessageBox::Yes, kIdYes}, {QMessageBox::No, kIdNo}};
    case kMbRetryCancel: return {{QMessageBox::Retry, kIdRetry}, {QMessageBox::Cancel, kIdCancel}};
    default: return {{QMessageBox::Ok, kIdOk}};
  }
}

QMessageBox::Icon IconOf(uint32_t flags) {
  switch (flags & 0xF0) {
    case kMbIconStop: return QMessageBox::Critical;
    case kMbIconQuestion: return QMessageBox::Question;
    case kMbIconExclamation: return QMessageBox::Warning;
    case kMbIconInformation: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

// Shows `box` and waits in a loop of its own until one of its buttons closes it,
// or until `milliseconds` have passed (then it is hidden at once and 0 is the
// result). Only this box's button or this box's timer ends this loop.
int RunBox(QMessageBox& box, const std::vector<ButtonChoice>& buttons, int milliseconds, bool on_top) {
  int result = 0;
  QEventLoop loop;
  // Whether the user was in the box when it went: then, and only then, the
  // window the user was in before gets the activation back.
  bool box_was_active = false;
  QObject::connect(&box, &QMessageBox::buttonClicked, &loop, [&](QAbstractButton* clicked) {
    box_was_active = true;
    for (const ButtonChoice& choice : buttons) {
      if (box.button(choice.button) == clicked) result = choice.id;
    }
  });
  QObject::connect(&box, &QDialog::finished, &loop, &QEventLoop::quit);
  // A notice closes at its time, not before: a coarse timer may fire 5 % early
  // (half a second of a 10-second notice), and even a precise one is checked
  // against the clock and set again for what is left.
  QTimer timer;
  QElapsedTimer shown_for;
  bool timed_out = false;
  if (milliseconds >= 0) {
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
      const qint64 left = milliseconds - shown_for.elapsed();
      if (left > 0) {
        timer.start(static_cast<int>(left));
        return;
      }
      timed_out = true;
      box_was_active = QApplication::activeWindow() == &box;
      box.hide();
      loop.quit();
    });
  }
  // The window the user was in gets the activation back when the box goes
  // (and with it its own focus), whichever window the window system would
  // pick; not when the user has gone on to another program meanwhile.
  const QPointer<QWidget> was_active = QApplication::activeWindow();
  if (on_top) box.setWindowFlags(box.windowFlags() | Qt::WindowStaysOnTopHint);
  box.show();
  shown_for.start();
  if (milliseconds >= 0) timer.start(milliseconds);
  loop.exec();
  timer.stop();
  box.hide();
  if (box_was_active && was_active != nullptr && was_active != &box && was_active->isVisible()) {
    QWidget* now = QApplication::activeWindow();
    if (now == nullptr || now == &box) was_active->activateWindow();
  }
  if (timed_out) return 0;
  // The close box, where the box allows it, ends it as its escape button
  // (Cancel, or the one OK) would, without a click to report.
  for (const ButtonChoice& choice : buttons) {
    if (result == 0 && box.clickedButton() != nullptr && box.button(choice.button) == box.clickedButton()) {
      result = choice.id;
    }
  }
  return result;
}

// A question with Yes and No only has no way out but those two: Esc and the
// window system's close (its close box, Alt+F4) do nothing, as the system's
// own Yes/No box has it. (Left to itself the box would take either for No.)
class OnlyItsButtonsEndIt : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel)) {
      return true;
    }
    // A button ends the box through its own close, which it keeps from filters
    // like this one; every other close is refused.
    if (event->type() == QEvent::Close) {
      event->ignore();
      return true;
    }
    return QObject::eventFilter(watched, event);
  }
};

void SetUp(QMessageBox& box, std::string_view text, std::string_view title, uint32_t flags,
           const std::vector<ButtonChoice>& buttons) {
  box.setWindowTitle(QString::fromUtf8(title.data(), qsizetype(title.size())));
  box.setText(QString::fromUtf8(text.data(), qsizetype(text.size())));
  box.setTextFormat(Qt::PlainText);
  box.setIcon(IconOf(flags));
  for (const ButtonChoice& choice : buttons) box.addButton(choice.button);
  size_t def = (flags & kMbDefButton2) && buttons.size() > 1 ? 1 : 0;
  box.setDefaultButton(buttons[def].button);
  if ((flags & 0xF) == kMbYesNo) box.installEventFilter(new OnlyItsButtonsEndIt(&box));
}

// An untimed box modal to the active window (no owner when there is none).
int UntimedBox(std::string_view text, std::string_view title, uint32_t flags) {
  if (!g_showable) return 0;
  QPointer<QWidget> owner = QApplication::activeWindow();
#ifdef _WIN32
  // The system's own box, which shows an empty title as empty.
  if (win::OnSystemWindows()) return win::SystemBox(owner.data(), text, title, flags, -1);
#endif
  QMessageBox box(owner.data());
  std::vector<ButtonChoice> buttons = ButtonsOf(flags);
  SetUp(box, text, title, flags, buttons);
  box.setWindowModality(owner ? Qt::WindowModal : Qt::NonModal);
  return RunBox(box, buttons, -1, (flags & kMbSystemModal) != 0);
}

bool IsBlankText(std::string_view text) {
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  }
  return true;
}

}  // namespace

void SetBoxesShowable(bool showable) { g_showable = showable; }
bool BoxesShowable() { return g_showable; }

int C_T_BOX(QWidget* owner, std::string_view text, std::string_view title, uint32_t flags,
            int milliseconds) {
  if (!g_showable) return 0;
#ifdef _WIN32
  if (win::OnSystemWindows()) return win::SystemBox(nullptr, text, title, flags, milliseconds);
#endif
  QMessageBox box(owner);
  std::vector<ButtonChoice> buttons = ButtonsOf(flags);
  SetUp(box, text, title, flags, buttons);
  // No owner and above every window: the program's windows stay usable.
  box.setWindowModality(Qt::NonModal);
  return RunBox(box, buttons, milliseconds, true);
}

int C_T_MSGRETRYCANCEL(std::string_view text, std::string_view title, int ms) {
  return C_T_BOX(nullptr, text, title, kMbSystemModal | kMbIconQuestion | kMbRetryCancel, ms);
}
int C_T_MSGOKCANCEL(std::string_view text, std::string_view title, int ms) {
  return C_T_BOX(nullptr, text, title, kMbSystemModal | kMbIconQuestion | kMbOkCancel, ms);
}
int C_T_MSGYESNO(std::string_view text, std::string_view title, int ms) {
  return C_T_BOX(nullptr, text, title, kMbSystemModal | kMbIconQuestion | kMbYesNo, ms);
}
int C_T_MSGYESNO_ID(std::string_view text, std::string_view title, int ms) {
  return C_T_BOX(nullptr, text, title,
                 kMbSystemModal | kMbDefButton2 | kMbIconQuestion | kMbYesNo, ms);
}
void C_T_MSGBOX(std::string_view text, std::string_view title, int ms) {
  C_T_BOX(nullptr, text, title, kMbSystemModal | kMbOk, ms);
}
void C_T_MSGINFO(std::string_view text, std::string_view title, int ms) {
  C_T_BOX(nullptr, text, title, kMbSystemModal | kMbIconInformation | kMbOk, ms);
}
void C_T_MSGSTOP(std::string_view text, std::string_view title, int ms) {
  C_T_BOX(nullptr, text, title, kMbSystemModal | kMbIconStop | kMbOk, ms);
}
void C_T_MSGEXCLAMATION(std::string_view text, std::string_view title, int ms) {
  C_T_BOX(nullptr, text, title, kMbSystemModal | kMbIconExclamation | kMbOk, ms);
}

std::optional<int> MsgtTimed(int seconds, std::string_view text_in, std::string_view title,
                             std::string_view kind_in) {
  const std::string kind = cp::Upper(kind_in);
  std::string text(text_in);
  if (IsBlankText(text)) text += "Empty string!";
  // A time beyond what the timer can count waits as long as it can.
  const long long ms_wide = static_cast<long long>(seconds) * 1000;
  const int ms = ms_wide > INT32_MAX ? INT32_MAX : ms_wide < 0 ? -1 : static_cast<int>(ms_wide);
  if (kind == "RETRYCANCEL") return C_T_MSGRETRYCANCEL(text, title, ms);
  if (kind == "OKCANCEL") return C_T_MSGOKCANCEL(text, title, ms);
  if (kind == "YESNO") return C_T_MSGYESNO(text, title, ms);
  if (kind == "YESNO_ID") return C_T_MSGYESNO_ID(text, title, ms);
  if (kind == "INFO") {
    C_T_MSGINFO(text, title, ms);
  } else if (kind == "STOP") {
    C_T_MSGSTOP(text, title, ms);
  } else if (kind == "EXCLAMATION") {
    C_T_MSGEXCLAMATION(text, title, ms);
  } else {
    C_T_MSGBOX(text, title, ms);
  }
  return std::nullopt;
}

std::optional<bool> MSGT(std::string_view text_in, std::string_view title,
                         std::string_view kind_in) {
  const std::string kind = cp::Upper(kind_in);
  std::string text(text_in);
  if (IsBlankText(text)) text += "Empty string!";
  if (kind == "RETRYCANCEL")
    return UntimedBox(text, title, kMbIconQuestion | kMbRetryCancel) == kIdRetry;
  if (kind == "OKCANCEL") return UntimedBox(text, title, kMbIconQuestion | kMbOkCancel) == kIdOk;
  if (kind == "YESNO") return UntimedBox(text, title, kMbIconQuestion | kMbYesNo) == kIdYes;
  if (kind == "YESNO_ID")
    return UntimedBox(text, title, kMbIconQuestion | kMbYesNo | kMbDefButton2) == kIdYes;
  if (kind == "INFO") {
    UntimedBox(text, title, kMbIconInformation);
  } else if (kind == "STOP") {
    UntimedBox(text, title, kMbIconStop);
  } else if (kind == "EXCLAMATION") {
    UntimedBox(text, title, kMbIconExclamation);
  } else {
    UntimedBox(text, title, kMbOk);
  }
  return std::nullopt;
}

void DispatchPendingMessages() {
  // Bounded, so that a timer due at every turn cannot hold the caller forever.
  QCoreApplication::processEvents(QEventLoop::AllEvents, 1000);
}

void SetOpenerForTesting(const QString& program) { g_opener = program; }
#ifdef _WIN32
QString Opener() { return g_opener.isEmpty() ? QStringLiteral("notepad.exe") : g_opener; }
#else
QString Opener() { return g_opener.isEmpty() ? QStringLiteral("xdg-open") : g_opener; }
#endif

std::optional<int> QtNotices::Msgt(int seconds, std::string_view text, std::string_view title,
                                   std::string_view kind) {
  return MsgtTimed(seconds, text, title, kind);
}

bool QtNotices::AskYesNo(std::string_view text) {
  return UntimedBox(text, "", kMbSystemModal | kMbIconQuestion | kMbYesNo) == kIdYes;
}

void QtNotices::ShowInfo(std::string_view text) {
  UntimedBox(text, "Information", kMbIconInformation);
}

void QtNotices::ShowStop(std::string_view text) { UntimedBox(text, "Stop", kMbIconStop); }

void ShowStopBox(std::string_view text, std::string_view title) {
  UntimedBox(text, title, kMbIconStop);
}

void QtNotices::StartProgram(std::string_view program, std::string_view parameter) {
  // "Notepad" stands for the user's text editor: the desktop opener picks it.
  // The parameter goes as one argument, never through a shell.
  const QString arg = QFile::decodeName(QByteArray(parameter.data(), qsizetype(parameter.size())));
  QString exe = QString::fromUtf8(program.data(), qsizetype(program.size()));
  if (exe.compare(QLatin1String("Notepad"), Qt::CaseInsensitive) == 0) exe = Opener();
#ifdef _WIN32
  if (g_opener.isEmpty()) {
    win::ShellStart(exe.toStdString(), parameter);
    return;
  }
#endif
  QProcess::startDetached(exe, {arg});
}

void QtNotices::ProcessMessages() { DispatchPendingMessages(); }

}  // namespace kv
