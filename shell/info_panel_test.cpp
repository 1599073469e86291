#include <QCursor>
#include <QElapsedTimer>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <QPointer>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <functional>
#include <string>
#include <vector>

#include "shell/fade.h"
#include "shell/info_panel.h"
#include "shell/maker.h"
#include "shell/testing/panel_harness.h"

using kv::LMALI;
using kv::testing::HarnessWindow;
using kv::testing::PanelCount;
using kv::testing::ShowTimedNotice;
using kv::testing::VisiblePanel;

namespace {

// Runs `body` inside the panel's own loop, once POKAZI has shown it. Should
// the body leave the panel open, a move above the band closes it, and a
// watchdog makes sure a broken release cannot hang the test.
void WithOpenPanel(HarnessWindow& w, const std::function<void()>& body) {
  QObject guard;
  QTimer::singleShot(0, &guard, [&] {
    body();
    if (LMALI) kv::LABCLICK(&w.form, w, 10, 10);
  });
  QTimer::singleShot(10000, &guard, [] {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->objectName() == "Mali") delete top;
  });
  kv::POKAZI(&w.form, w);
}

// A job as the jobs run: busy, dispatching now and then, for `steps` steps.
void RunFakeJob(HarnessWindow& w, int steps, const std::function<void(int)>& at_step) {
  w.SetJobControlsEnabled(false, false);
  for (int i = 1; i <= steps; ++i) {
    w.ProcessMessages();
    if (at_step) at_step(i);
    QThread::msleep(5);
  }
  w.SetJobControlsEnabled(true, false);
}

// The maker's web address as the link shows it.
std::string AddressWithoutScheme() {
  const std::string address = kv::maker::kWebAddress;
  const std::size_t at = address.find("://");
  return at == std::string::npos ? address : address.substr(at + 3);
}

}  // namespace

class InfoPanelTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void panelHasItsControls();
  void linkOpensTheWebAddress();
  void opensOnlyInsideTheBand_data();
  void opensOnlyInsideTheBand();
  void closesOnlyAboveOrLeftOfTheBand_data();
  void closesOnlyAboveOrLeftOfTheBand();
  void busyKeepsItClosedButNotOpen();
  void secondOpeningDoesNothing();
  void jobRunsWhileThePanelIsOpen();
  void opensAgainRightAfterAClose();
  void timedNoticeEndsOnItsOwn();
  void closeOfThePanelLeavesTheNoticeWaiting();
  void panelClosedByOtherMeans();
  void moveDuringTheFade();
  void animation_data();
  void animation();
  void fadeHidesAtOnceWhenTheAnimationFails();

 private:
  kv::LinkOpener saved_opener_;
  std::vector<QUrl> opened_;
};

void InfoPanelTest::init() {
  opened_.clear();
  saved_opener_ = kv::SetLinkOpener([this](const QUrl& url) { opened_.push_back(url); });
}

void InfoPanelTest::cleanup() {
  kv::SetLinkOpener(saved_opener_);
  QVERIFY(!LMALI);
  QCOMPARE(PanelCount(), 0);
}

void InfoPanelTest::panelHasItsControls() {
  struct Expected {
    const char* name;
    int row, column, width, height;
    std::string text;
  };
  const Expected labels[] = {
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
      // The maker's lines, whatever the packager set: the link shows its
      // address without the scheme.
      {"llaa15", 420, 20, 300, 20, kv::maker::kNotice},
      {"link1", 436, 20, 70, 24, AddressWithoutScheme()},
      {"llaa16", 452, 20, 300, 20, std::string(" ") + kv::maker::kEmail},
  };
  HarnessWindow w;
  w.form.show();
  bool checked = false;
  WithOpenPanel(w, [&] {
    QWidget* panel = VisiblePanel();
    QVERIFY(panel != nullptr);
    QVERIFY(LMALI);
    QCOMPARE(panel->windowTitle(), QString("Meni"));
    QVERIFY(panel->isWindow());
    QCOMPARE(panel->parentWidget(), &w.form);
    QVERIFY(panel->windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(!panel->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(panel->geometry(), QRect(785, 350, 340, 490));
    QCOMPARE(panel->palette().color(QPalette::Window), QColor(100, 100, 100));
    QVERIFY(panel->autoFillBackground());
    QTRY_COMPARE(QApplication::activeWindow(), panel);

    // Owned by the main window, which the window system keeps it in front of.
    QVERIFY(panel->windowHandle() != nullptr);
    QCOMPARE(panel->windowHandle()->transientParent(), w.form.windowHandle());
    QCOMPARE(panel->windowType(), Qt::Tool);
    // Inside the frame the panel keeps its own colour; only the frame's line is drawn.
    const QImage picture = panel->grab().toImage();
    for (const QPoint at : {QPoint(10, 10), QPoint(330, 480), QPoint(330, 30), QPoint(10, 470)}) {
      QCOMPARE(picture.pixelColor(at), QColor(100, 100, 100));
    }

    auto* frame = panel->findChild<QGroupBox*>("frra");
    QVERIFY(frame != nullptr);
    QCOMPARE(frame->geometry(), QRect(1, 1, 340, 490));
    QVERIFY(frame->title().isEmpty());

    const QList<QLabel*> all = panel->findChildren<QLabel*>();
    QCOMPARE(all.size(), qsizetype(std::size(labels)));
    for (std::size_t i = 0; i < std::size(labels); ++i) {
      const Expected& e = labels[i];
      auto* label = panel->findChild<QLabel*>(e.name);
      QVERIFY2(label != nullptr, e.name);
      QCOMPARE(all[i], label);  // creation order
      QCOMPARE(label->text().toStdString(), e.text);
      QCOMPARE(label->geometry(), QRect(e.column, e.row, e.width, e.height));
      QCOMPARE(label->palette().color(QPalette::WindowText), QColor(220, 220, 220));
      QCOMPARE(label->palette().color(QPalette::Window), QColor(100, 100, 100));
      QCOMPARE(label->font().family(), QString("Arial"));
      QCOMPARE(label->font().pointSize(), 9);
      QCOMPARE(label->font().underline(), std::string(e.name) == "link1");
      QVERIFY(label->alignment().testFlag(Qt::AlignLeft));
      QCOMPARE(label->frameShape(), QFrame::NoFrame);
    }
    QCOMPARE(panel->findChild<QLabel*>("link1")->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(panel->findChild<QLabel*>("llaa00")->cursor().shape(), Qt::ArrowCursor);
    checked = true;
  });
  QVERIFY(checked);
}

void InfoPanelTest::linkOpensTheWebAddress() {
  HarnessWindow w;
  w.form.show();
  WithOpenPanel(w, [&] {
    auto* link = VisiblePanel()->findChild<QLabel*>("link1");
    QTest::mouseClick(link, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    QCOMPARE(opened_.size(), std::size_t{0});
    QTest::mouseClick(link, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QCOMPARE(opened_.size(), std::size_t{1});
    QCOMPARE(opened_[0], QUrl(QString::fromUtf8(kv::maker::kWebAddress)));
    QVERIFY(LMALI);  // the click does nothing else
  });
}

void InfoPanelTest::opensOnlyInsideTheBand_data() {
  QTest::addColumn<int>("y");
  QTest::addColumn<int>("x");
  QTest::addColumn<bool>("opens");
  QTest::newRow("row 300") << 300 << 600 << false;
  QTest::newRow("row 400") << 400 << 600 << false;
  QTest::newRow("column 590") << 350 << 590 << false;
  QTest::newRow("column 610") << 350 << 610 << false;
  QTest::newRow("far away") << 10 << 10 << false;
  QTest::newRow("row 301, column 591") << 301 << 591 << true;
  QTest::newRow("row 399, column 609") << 399 << 609 << true;
  QTest::newRow("row 301, column 609") << 301 << 609 << true;
  QTest::newRow("row 399, column 591") << 399 << 591 << true;
  QTest::newRow("just below the label") << 340 << 600 << true;
}

void InfoPanelTest::opensOnlyInsideTheBand() {
  QFETCH(int, y);
  QFETCH(int, x);
  QFETCH(bool, opens);
  HarnessWindow w;
  w.form.show();
  bool seen_open = false;
  QObject guard;
  QTimer::singleShot(0, &guard, [&] {
    seen_open = LMALI && VisiblePanel() != nullptr;
    if (LMALI) kv::LABCLICK(&w.form, w, 10, 10);
  });
  kv::LABCLICK(&w.form, w, y, x);
  QCoreApplication::processEvents();  // the check runs here when nothing opened
  QCOMPARE(seen_open, opens);
}

void InfoPanelTest::closesOnlyAboveOrLeftOfTheBand_data() {
  QTest::addColumn<int>("y");
  QTest::addColumn<int>("x");
  QTest::addColumn<bool>("closes");
  QTest::newRow("row 299") << 299 << 600 << true;
  QTest::newRow("column 589") << 350 << 589 << true;
  QTest::newRow("row 401") << 401 << 600 << true;
  QTest::newRow("top left corner") << 0 << 0 << true;
  QTest::newRow("row 300, column 590") << 300 << 590 << false;
  QTest::newRow("row 400, column 590") << 400 << 590 << false;
  QTest::newRow("row 350, column 591") << 350 << 591 << false;
  QTest::newRow("row 350, column 609") << 350 << 609 << false;
  QTest::newRow("row 350, column 610") << 350 << 610 << false;
  QTest::newRow("row 300, column 2000") << 300 << 2000 << false;
}

void InfoPanelTest::closesOnlyAboveOrLeftOfTheBand() {
  QFETCH(int, y);
  QFETCH(int, x);
  QFETCH(bool, closes);
  HarnessWindow w;
  w.form.show();
  WithOpenPanel(w, [&] {
    QPointer<QWidget> panel = VisiblePanel();
    kv::LABCLICK(&w.form, w, y, x);
    QCOMPARE(LMALI, !closes);
    QCOMPARE(panel.isNull(), closes);  // released at once, not left for later
    QCOMPARE(VisiblePanel() == nullptr, closes);
  });
}

void InfoPanelTest::busyKeepsItClosedButNotOpen() {
  HarnessWindow w;
  w.form.show();
  w.busy = true;
  kv::LABCLICK(&w.form, w, 310, 600);
  kv::POKAZI(&w.form, w);  // the click on "?"
  QVERIFY(!LMALI);
  QCOMPARE(PanelCount(), 0);

  // A panel opened before the job started closes as usual.
  w.busy = false;
  bool closed_while_busy = false;
  WithOpenPanel(w, [&] {
    w.busy = true;
    kv::LABCLICK(&w.form, w, 10, 10);
    closed_while_busy = !LMALI && VisiblePanel() == nullptr;
    kv::LABCLICK(&w.form, w, 310, 600);  // and does not open again while busy
    QVERIFY(!LMALI);
  });
  QVERIFY(closed_while_busy);
}

void InfoPanelTest::secondOpeningDoesNothing() {
  HarnessWindow w;
  w.form.show();
  WithOpenPanel(w, [&] {
    QWidget* panel = VisiblePanel();
    QElapsedTimer clock;
    clock.start();
    kv::POKAZI(&w.form, w);                // a click on "?" while open
    kv::LABCLICK(&w.form, w, 310, 600);    // a move inside the band while open
    QVERIFY(clock.elapsed() < 1000);       // returned at once
    QCOMPARE(VisiblePanel(), panel);
    QCOMPARE(PanelCount(), 1);
  });
}

void InfoPanelTest::jobRunsWhileThePanelIsOpen() {
  HarnessWindow w;
  w.form.show();
  std::vector<std::string> order;
  WithOpenPanel(w, [&] {
    // The job starts from a button of the main window, inside the panel's loop.
    RunFakeJob(w, 20, [&](int step) {
      if (step == 5) {
        kv::LABCLICK(&w.form, w, 310, 600);  // busy: nothing opens, nothing closes
        QVERIFY(LMALI);
        kv::LABCLICK(&w.form, w, 10, 10);    // the pointer leaves: fade and release
        order.push_back(LMALI ? "still open" : "closed");
        order.push_back(VisiblePanel() == nullptr && PanelCount() == 0 ? "gone" : "lingering");
      }
    });
    order.push_back("job done");
  });
  order.push_back("POKAZI returned");
  QCOMPARE(order, (std::vector<std::string>{"closed", "gone", "job done", "POKAZI returned"}));
  QCOMPARE(w.dispatches, 20);
}

void InfoPanelTest::opensAgainRightAfterAClose() {
  HarnessWindow w;
  w.form.show();
  int inner_opened = 0;
  WithOpenPanel(w, [&] {
    QPointer<QWidget> first = VisiblePanel();
    kv::LABCLICK(&w.form, w, 299, 600);
    // Runs inside the loop of the panel opened by the move below.
    QTimer::singleShot(0, [&] {
      QWidget* second = VisiblePanel();
      if (second != nullptr && second != first.data() && first.isNull() && LMALI) ++inner_opened;
      kv::LABCLICK(&w.form, w, 299, 600);
    });
    kv::LABCLICK(&w.form, w, 310, 600);  // back into the band at once
    QVERIFY(!LMALI);
  });
  QCOMPARE(inner_opened, 1);

  // And as often as the user likes.
  for (int i = 0; i < 3; ++i) {
    bool open = false;
    WithOpenPanel(w, [&] { open = VisiblePanel() != nullptr; });
    QVERIFY(open);
    QCOMPARE(PanelCount(), 0);
  }
}

void InfoPanelTest::timedNoticeEndsOnItsOwn() {
  HarnessWindow w;
  w.form.show();
  WithOpenPanel(w, [&] {
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(ShowTimedNotice(300, "Gotovo"), 0);
    QVERIFY2(clock.elapsed() >= 290, QByteArray::number(clock.elapsed()));
    QVERIFY(LMALI);  // the notice's end did not end the panel
    QVERIFY(VisiblePanel() != nullptr);
  });
}

void InfoPanelTest::closeOfThePanelLeavesTheNoticeWaiting() {
  HarnessWindow w;
  w.form.show();
  // The panel is opened and closed while a notice waits...
  {
    std::vector<std::string> order;
    QElapsedTimer clock;
    QTimer::singleShot(50, [&] {
      WithOpenPanel(w, [&] { order.push_back("panel open"); });
      order.push_back(LMALI ? "panel still open" : "panel closed");
    });
    clock.start();
    QCOMPARE(ShowTimedNotice(800, "Gotovo"), 0);
    order.push_back("notice ended");
    QVERIFY(clock.elapsed() >= 790);
    QCOMPARE(order, (std::vector<std::string>{"panel open", "panel closed", "notice ended"}));
  }
  // ...and a notice shown while the panel is open outlives the panel's close.
  {
    QElapsedTimer clock;
    qint64 notice_took = 0;
    WithOpenPanel(w, [&] {
      QTimer::singleShot(50, [&] { kv::LABCLICK(&w.form, w, 10, 10); });
      clock.start();
      QCOMPARE(ShowTimedNotice(800, "Gotovo"), 0);
      notice_took = clock.elapsed();
      QVERIFY(!LMALI);
    });
    QVERIFY(notice_took >= 790);
  }
}

void InfoPanelTest::panelClosedByOtherMeans() {
  HarnessWindow w;
  w.form.show();
  WithOpenPanel(w, [&] {
    VisiblePanel()->close();  // the window system's close keystroke
    QVERIFY(!LMALI);
    kv::LABCLICK(&w.form, w, 10, 10);  // nothing left to release
    QVERIFY(!LMALI);
  });
  QCOMPARE(PanelCount(), 0);
  // It opens again.
  bool open = false;
  WithOpenPanel(w, [&] { open = LMALI && VisiblePanel() != nullptr; });
  QVERIFY(open);

  // Destroyed by other means, too.
  WithOpenPanel(w, [&] {
    delete VisiblePanel();
    QVERIFY(!LMALI);
  });
}

void InfoPanelTest::moveDuringTheFade() {
  HarnessWindow w;
  w.form.show();
  std::vector<qreal> opacities;
  int panels_during_fade = 0;
  bool lmali_during_fade = false;
  qint64 release_took = 0;
  WithOpenPanel(w, [&] {
    QWidget* panel = VisiblePanel();
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
      if (!VisiblePanel()) return;
      opacities.push_back(panel->windowOpacity());
      lmali_during_fade = LMALI;
      // Pointer moves dispatched while the fade runs: neither a second
      // release nor a new panel.
      kv::LABCLICK(&w.form, w, 10, 10);
      kv::LABCLICK(&w.form, w, 310, 600);
      kv::POKAZI(&w.form, w);
      panels_during_fade = std::max(panels_during_fade, PanelCount());
      // Input delivered meanwhile reaches no handler.
      QTest::mouseClick(w.button1, Qt::LeftButton);
    });
    sampler.start(40);
    QElapsedTimer clock;
    clock.start();
    kv::LABCLICK(&w.form, w, 10, 10);
    release_took = clock.elapsed();
    sampler.stop();
    QVERIFY(!LMALI);
  });
  QVERIFY(release_took >= 190);
  QVERIFY(opacities.size() >= 2);  // visible while it fades
  if (QGuiApplication::platformName() != "offscreen") {
    QVERIFY(opacities.front() < 1.0);
    QVERIFY(opacities.back() < opacities.front());
  }
  QVERIFY(lmali_during_fade);
  QCOMPARE(panels_during_fade, 1);
  QCOMPARE(w.button1_clicks, 0);
  QCOMPARE(PanelCount(), 0);
  // After the fade input is handled again.
  QTest::mouseClick(w.button1, Qt::LeftButton);
  QCOMPARE(w.button1_clicks, 1);
}

void InfoPanelTest::animation_data() {
  QTest::addColumn<QString>("window");
  QTest::addColumn<int>("flags");
  QTest::addColumn<int>("result");
  QTest::addColumn<bool>("hidden_after");
  QTest::newRow("blended hide") << "shown" << 0x90000 << 1 << true;
  QTest::newRow("no window") << "none" << 0x90000 << 0 << true;
  QTest::newRow("already hidden") << "hidden" << 0x90000 << 0 << true;
  QTest::newRow("a child window") << "child" << 0x90000 << 0 << false;
  QTest::newRow("a blended show") << "shown" << 0x80000 << 0 << false;
  QTest::newRow("a slide") << "shown" << 0x50001 << 0 << false;
}

void InfoPanelTest::animation() {
  QFETCH(QString, window);
  QFETCH(int, flags);
  QFETCH(int, result);
  QFETCH(bool, hidden_after);
  QWidget top;
  top.setWindowOpacity(0.8);
  auto* child = new QWidget(&top);
  if (window != "hidden") top.show();
  QWidget* target = window == "none" ? nullptr : window == "child" ? child : &top;

  QElapsedTimer clock;
  clock.start();
  const std::optional<int> got = kv::ANIMATEWND(target, 200, flags);
  QVERIFY(got.has_value());
  QCOMPARE(*got, result);
  if (target != nullptr) QCOMPARE(target->isHidden(), hidden_after);
  if (result != 0) {
    QVERIFY(clock.elapsed() >= 190);
    QCOMPARE(top.windowOpacity(), 0.8);  // as it was, for a later show
  }
}

void InfoPanelTest::fadeHidesAtOnceWhenTheAnimationFails() {
  QWidget top;
  auto* child = new QWidget(&top);
  top.show();
  QVERIFY(child->isVisible());
  kv::FADE(child);  // a child cannot be blended: the animation fails
  QVERIFY(child->isHidden());
  QVERIFY(top.isVisible());
  kv::FADE(&top);
  QVERIFY(top.isHidden());
}

QTEST_MAIN(InfoPanelTest)
#include "info_panel_test.moc"
