// The timed notices and the untimed boxes, driven as a user would: the test
// finds the box among the top-level widgets and clicks its buttons.
#include <QtTest>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <optional>

#include "platform/testing/temp_dir.h"
#include "shell/msgt.h"

namespace {

QMessageBox* VisibleBox(const QString& text) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(w);
    if (box && box->isVisible() && box->text() == text) return box;
  }
  return nullptr;
}

struct Seen {
  bool shown = false;
  QString title;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QList<QMessageBox::StandardButton> buttons;
  QMessageBox::StandardButton default_button = QMessageBox::NoButton;
  bool on_top = false;
  QWidget* parent = nullptr;
};

// Waits (inside whatever loop runs) for the box showing `text`, notes how it
// looks, then clicks `button` after `delay_ms` (no click for NoButton).
void Answer(const QString& text, QMessageBox::StandardButton button, Seen* seen = nullptr,
            int delay_ms = 0) {
  auto* poll = new QTimer;
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, [=] {
    QMessageBox* box = VisibleBox(text);
    if (!box) return;
    poll->stop();
    poll->deleteLater();
    if (seen) {
      seen->shown = true;
      seen->title = box->windowTitle();
      seen->icon = box->icon();
      seen->buttons.clear();
      for (QAbstractButton* b : box->buttons()) seen->buttons << box->standardButton(b);
      seen->default_button = box->defaultButton() ? box->standardButton(box->defaultButton())
                                                  : QMessageBox::NoButton;
      seen->on_top = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
      seen->parent = box->parentWidget();
    }
    if (button == QMessageBox::NoButton) return;
    QPointer<QMessageBox> target = box;
    QTimer::singleShot(delay_ms, [target, button] {
      if (target && target->button(button)) target->button(button)->click();
    });
  });
  poll->start();
}

}  // namespace

class MsgtTest : public QObject {
  Q_OBJECT
 private slots:
  void init() { kv::SetBoxesShowable(true); }
  void PlainNoticeClosesByItself();
  void PlainNoticeClosesOnOk();
  void Kinds_data();
  void Kinds();
  void BlankTextGetsEmptyString_data();
  void BlankTextGetsEmptyString();
  void EachBoxEndsOnlyItsOwnWait();
  void UnshowableBoxesReturnAtOnce();
  void UntimedBoxesAreModalToTheActiveWindow();
  void UntimedFormWaitsForAButton();
  void StartProgramPassesOneArgument();
  void EscAndTheCloseBoxEndOnlyBoxesThatHaveAWayOut();
};

// How long a box was on the screen: from its show to its hide.
class LifeOfBoxes : public QObject {
 public:
  LifeOfBoxes() { qApp->installEventFilter(this); }
  ~LifeOfBoxes() override { qApp->removeEventFilter(this); }
  qint64 shown_at = -1;
  qint64 hidden_at = -1;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (qobject_cast<QMessageBox*>(watched) != nullptr) {
      if (event->type() == QEvent::Show && shown_at < 0) shown_at = clock_.nsecsElapsed();
      if (event->type() == QEvent::Hide && shown_at >= 0 && hidden_at < 0) hidden_at = clock_.nsecsElapsed();
    }
    return false;
  }

 private:
  QElapsedTimer clock_ = [] {
    QElapsedTimer c;
    c.start();
    return c;
  }();
};

void MsgtTest::PlainNoticeClosesByItself() {
  Seen seen;
  Answer("Obavijest", QMessageBox::NoButton, &seen);
  LifeOfBoxes life;
  const std::optional<int> result = kv::MsgtTimed(2, "Obavijest");
  QVERIFY(!result.has_value());
  // On the screen for its whole time, not a moment less.
  QVERIFY(life.shown_at >= 0 && life.hidden_at >= 0);
  const qint64 lived_ms = (life.hidden_at - life.shown_at) / 1000000;
  QVERIFY2(lived_ms >= 2000 && lived_ms < 7000, qPrintable(QString::number(lived_ms)));
  QVERIFY(seen.shown);
  QCOMPARE(seen.title, QString());
  QCOMPARE(seen.icon, QMessageBox::NoIcon);
  QCOMPARE(seen.buttons, QList<QMessageBox::StandardButton>{QMessageBox::Ok});
  QVERIFY(seen.on_top);
  QVERIFY(seen.parent == nullptr);
  // Hidden at once on time-out.
  QVERIFY(VisibleBox("Obavijest") == nullptr);
}

void MsgtTest::PlainNoticeClosesOnOk() {
  Answer("Prije vremena", QMessageBox::Ok, nullptr, 50);
  QElapsedTimer clock;
  clock.start();
  QVERIFY(!kv::MsgtTimed(10, "Prije vremena").has_value());
  QVERIFY(clock.elapsed() < 5000);
}

void MsgtTest::Kinds_data() {
  using B = QMessageBox::StandardButton;
  QTest::addColumn<QString>("kind");
  QTest::addColumn<int>("click");  // B, NoButton: let the time run out
  QTest::addColumn<int>("result");  // -1: no value
  QTest::addColumn<int>("icon");
  QTest::addColumn<int>("default_button");
  const int q = QMessageBox::Question;
  QTest::newRow("yesno lower case, Yes") << "yesno" << int(B::Yes) << 6 << q << int(B::Yes);
  QTest::newRow("YESNO, No") << "YESNO" << int(B::No) << 7 << q << int(B::Yes);
  QTest::newRow("YESNO, time-out") << "YESNO" << int(B::NoButton) << 0 << q << int(B::Yes);
  QTest::newRow("YESNO_ID defaults to No") << "YESNO_ID" << int(B::Yes) << 6 << q << int(B::No);
  QTest::newRow("RETRYCANCEL, Retry") << "RetryCancel" << int(B::Retry) << 4 << q << int(B::Retry);
  QTest::newRow("RETRYCANCEL, Cancel") << "RETRYCANCEL" << int(B::Cancel) << 2 << q << int(B::Retry);
  QTest::newRow("OKCANCEL, OK") << "OKCANCEL" << int(B::Ok) << 1 << q << int(B::Ok);
  QTest::newRow("OKCANCEL, time-out") << "okcancel" << int(B::NoButton) << 0 << q << int(B::Ok);
  QTest::newRow("INFO") << "info" << int(B::Ok) << -1 << int(QMessageBox::Information) << int(B::Ok);
  QTest::newRow("INFO with a blank is plain") << "INFO " << int(B::Ok) << -1 << int(QMessageBox::NoIcon) << int(B::Ok);
  QTest::newRow("STOP, time-out") << "STOP" << int(B::NoButton) << -1 << int(QMessageBox::Critical) << int(B::Ok);
  QTest::newRow("EXCLAMATION") << "exclamation" << int(B::Ok) << -1 << int(QMessageBox::Warning) << int(B::Ok);
  QTest::newRow("empty kind is plain") << "" << int(B::Ok) << -1 << int(QMessageBox::NoIcon) << int(B::Ok);
}

void MsgtTest::Kinds() {
  QFETCH(QString, kind);
  QFETCH(int, click);
  QFETCH(int, result);
  QFETCH(int, icon);
  QFETCH(int, default_button);
  Seen seen;
  Answer("Pitanje?", QMessageBox::StandardButton(click), &seen);
  const std::optional<int> got = kv::MsgtTimed(1, "Pitanje?", "Naslov", kind.toStdString());
  QCOMPARE(got.has_value() ? *got : -1, result);
  QVERIFY(seen.shown);
  QCOMPARE(seen.title, QString("Naslov"));
  QCOMPARE(int(seen.icon), icon);
  QCOMPARE(int(seen.default_button), default_button);
}

void MsgtTest::BlankTextGetsEmptyString_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("shown");
  QTest::newRow("empty") << "" << "Empty string!";
  QTest::newRow("two blanks") << "  " << "  Empty string!";
  QTest::newRow("tab CR LF") << "\t\r\n" << "\t\r\nEmpty string!";
  QTest::newRow("not blank") << " a " << " a ";
}

void MsgtTest::BlankTextGetsEmptyString() {
  QFETCH(QString, text);
  QFETCH(QString, shown);
  Seen seen;
  Answer(shown, QMessageBox::Ok, &seen);
  kv::MsgtTimed(2, text.toStdString());
  QVERIFY(seen.shown);
}

void MsgtTest::EachBoxEndsOnlyItsOwnWait() {
  // The outer notice times out while an inner one, opened inside its wait,
  // still waits: the outer is hidden at once, the inner stays until answered.
  std::optional<int> inner;
  bool outer_hidden_while_inner_open = false;
  QTimer::singleShot(100, [&] {
    QTimer::singleShot(1500, [&] {
      outer_hidden_while_inner_open = VisibleBox("vanjski") == nullptr && VisibleBox("unutarnji") != nullptr;
      VisibleBox("unutarnji")->button(QMessageBox::Yes)->click();
    });
    inner = kv::MsgtTimed(60, "unutarnji", "", "YESNO");
  });
  QCOMPARE(kv::MsgtTimed(1, "vanjski", "", "YESNO"), std::optional<int>(0));
  QCOMPARE(inner, std::optional<int>(6));
  QVERIFY(outer_hidden_while_inner_open);

  // An inner box answered first does not end the outer box's wait.
  bool outer_still_open = false;
  QTimer::singleShot(100, [&] {
    Answer("drugi", QMessageBox::No);
    inner = kv::MsgtTimed(60, "drugi", "", "YESNO");
    outer_still_open = VisibleBox("prvi") != nullptr;
    Answer("prvi", QMessageBox::Yes, nullptr, 200);
  });
  QCOMPARE(kv::MsgtTimed(60, "prvi", "", "YESNO"), std::optional<int>(6));
  QCOMPARE(inner, std::optional<int>(7));
  QVERIFY(outer_still_open);
}

void MsgtTest::UnshowableBoxesReturnAtOnce() {
  kv::SetBoxesShowable(false);
  kv::QtNotices notices;
  QElapsedTimer clock;
  clock.start();
  QCOMPARE(notices.Msgt(10, "x", "", "YESNO"), std::optional<int>(0));
  QCOMPARE(notices.Msgt(10, "x", "", "MSGBOX"), std::optional<int>());
  QCOMPARE(notices.AskYesNo("x"), false);
  notices.ShowInfo("x");
  notices.ShowStop("x");
  QCOMPARE(kv::MSGT(std::string("x"), "", "YESNO"), std::optional<bool>(false));
  QVERIFY(clock.elapsed() < 1000);
}

void MsgtTest::UntimedBoxesAreModalToTheActiveWindow() {
  QWidget owner;
  owner.resize(100, 100);
  owner.show();
  QApplication::setActiveWindow(&owner);
  QVERIFY(QTest::qWaitForWindowActive(&owner));
  kv::QtNotices notices;

  struct Case {
    const char* name;
    std::function<void()> run;
    QString title;
    QMessageBox::Icon icon;
    QMessageBox::StandardButton click;
  };
  bool answer = false;
  const Case cases[] = {
      {"yes", [&] { answer = notices.AskYesNo("Da li?"); }, "", QMessageBox::Question, QMessageBox::Yes},
      {"no", [&] { answer = !notices.AskYesNo("Da li?"); }, "", QMessageBox::Question, QMessageBox::No},
      {"info", [&] { notices.ShowInfo("Da li?"); answer = true; }, "Information", QMessageBox::Information, QMessageBox::Ok},
      {"stop", [&] { notices.ShowStop("Da li?"); answer = true; }, "Stop", QMessageBox::Critical, QMessageBox::Ok},
  };
  for (const Case& c : cases) {
    Seen seen;
    answer = false;
    QApplication::setActiveWindow(&owner);
    Answer("Da li?", c.click, &seen, 50);
    c.run();
    QVERIFY2(answer, c.name);
    QCOMPARE(seen.title, c.title);
    QCOMPARE(seen.icon, c.icon);
    QVERIFY2(seen.parent == &owner, c.name);
  }
  // Yes is the question's default button.
  Seen seen;
  QApplication::setActiveWindow(&owner);
  Answer("Zadano?", QMessageBox::Yes, &seen);
  QVERIFY(notices.AskYesNo("Zadano?"));
  QCOMPARE(seen.default_button, QMessageBox::Yes);
}

void MsgtTest::UntimedFormWaitsForAButton() {
  // Still open long after a timed box would have closed.
  bool open_later = false;
  QTimer::singleShot(1200, [&] {
    open_later = VisibleBox("bez vremena") != nullptr;
    VisibleBox("bez vremena")->button(QMessageBox::Ok)->click();
  });
  QCOMPARE(kv::MSGT(std::string("bez vremena")), std::optional<bool>());
  QVERIFY(open_later);

  struct Case {
    const char* kind;
    QMessageBox::StandardButton click;
    std::optional<bool> result;
  };
  const Case cases[] = {
      {"YESNO", QMessageBox::Yes, true},       {"yesno", QMessageBox::No, false},
      {"YESNO_ID", QMessageBox::Yes, true},    {"OKCANCEL", QMessageBox::Cancel, false},
      {"RETRYCANCEL", QMessageBox::Retry, true}, {"INFO", QMessageBox::Ok, std::nullopt},
  };
  for (const Case& c : cases) {
    Answer("oblik", c.click);
    QCOMPARE(kv::MSGT(std::string("oblik"), "", c.kind), c.result);
  }
}

void MsgtTest::StartProgramPassesOneArgument() {
#ifdef _WIN32
  QSKIP("the opener here is a shell script; on Windows the system shell starts Notepad "
        "(shell_start_windows_test)");
#endif
  kv::testing::TempDir dir;
  const std::string script = dir / "opener.sh";
  const std::string out = dir / "args.txt";
  kv::testing::WriteFile(script, "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > \"" + out + ".part\"\nmv \"" +
                                     out + ".part\" \"" + out + "\"\n");
  QFile::setPermissions(QString::fromStdString(script), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  kv::SetOpenerForTesting(QString::fromStdString(script));
  kv::QtNotices notices;
  const std::string path = dir / "kvterr log; $(echo x) \"a\".log";
  QElapsedTimer clock;
  clock.start();
  notices.StartProgram("Notepad", path);
  QVERIFY(clock.elapsed() < 2000);  // does not wait for the program
  QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(QString::fromStdString(out)), 10000);
  QCOMPARE(QString::fromStdString(kv::testing::ReadFile(out)), QString("1|") + QString::fromStdString(path) + "|");
  kv::SetOpenerForTesting({});
  QCOMPARE(kv::Opener(), QString("xdg-open"));
}

void MsgtTest::EscAndTheCloseBoxEndOnlyBoxesThatHaveAWayOut() {
  kv::QtNotices notices;
  struct Case {
    const char* name;
    std::function<int()> run;  // the box's answer
    bool ends;                 // whether Esc, and the close box, end it
    int on_escape;             // the answer Esc gives when it ends the box
  };
  const Case cases[] = {
      {"Yes/No question", [&] { return notices.AskYesNo("Pitanje?") ? 6 : 7; }, false, 0},
      {"timed YESNO", [] { return *kv::MsgtTimed(60, "Pitanje?", "", "YESNO"); }, false, 0},
      {"timed YESNO_ID", [] { return *kv::MsgtTimed(60, "Pitanje?", "", "YESNO_ID"); }, false, 0},
      {"timed OKCANCEL", [] { return *kv::MsgtTimed(60, "Pitanje?", "", "OKCANCEL"); }, true, 2},
      {"timed RETRYCANCEL", [] { return *kv::MsgtTimed(60, "Pitanje?", "", "RETRYCANCEL"); }, true, 2},
  };
  for (const Case& c : cases) {
    for (const bool by_close_box : {false, true}) {
      bool open_after = false;
      QTimer::singleShot(100, [&] {
        QMessageBox* box = VisibleBox("Pitanje?");
        QVERIFY(box != nullptr);
        if (by_close_box) {
          box->windowHandle()->close();  // as the window system's close box does
        } else {
          QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : box, Qt::Key_Escape);
        }
        QTest::qWait(100);
        open_after = VisibleBox("Pitanje?") != nullptr;
        if (open_after) box->button(box->buttons().contains(box->button(QMessageBox::Yes)) ? QMessageBox::Yes
                                                                                           : QMessageBox::Ok)
                            ->click();
      });
      const int answer = c.run();
      QVERIFY2(open_after == !c.ends, (std::string(c.name) + (by_close_box ? ", close box" : ", Esc")).c_str());
      QCOMPARE(answer, c.ends ? c.on_escape : 6);
    }
  }
}

QTEST_MAIN(MsgtTest)
#include "msgt_test.moc"
