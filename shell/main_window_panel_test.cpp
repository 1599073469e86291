// The main window and the information panel together: pointer moves, clicks
// and keys go in through the window system (as a user's would), so what the
// window lets through to its move handler is the window's own wiring, not a
// direct call.
#include <QtTest>

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <string>
#include <vector>

#include "shell/file_list_model.h"
#include "shell/info_panel.h"
#include "shell/main_window.h"
#include "shell/testing/panel_harness.h"

using kv::LMALI;
using kv::testing::PanelCount;
using kv::testing::VisiblePanel;

namespace {

std::vector<kv::FileRow> Rows(int n) {
  std::vector<kv::FileRow> rows;
  for (int i = 1; i <= n; ++i) rows.push_back({std::to_string(i), "/d/T" + std::to_string(i) + ".DBF", ""});
  return rows;
}

// A pointer move to client row y, column x, delivered to the window as the
// window system delivers it: the window decides which widget gets it.
void MoveTo(kv::MainWindow& w, int y, int x) { QTest::mouseMove(w.windowHandle(), QPoint(x, y)); }

void ClickAt(kv::MainWindow& w, int y, int x, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QTest::mouseClick(w.windowHandle(), Qt::LeftButton, mods, QPoint(x, y));
}

// What happened to the panel around one action that may open it.
struct Opening {
  bool opened = false;      // the panel was seen open inside its loop
  bool inside_ran = false;  // and `inside` ran there
};

// Runs `action` (which may open the panel and then return only once it is
// closed). Should the panel open, `inside` runs in the panel's own loop; the
// panel is closed afterwards whatever `inside` left, so a wrong opening shows
// as a failed check, not as a test that hangs.
Opening Around(kv::MainWindow& w, const std::function<void()>& action,
               const std::function<void()>& inside = {}) {
  Opening result;
  QObject guard;
  QTimer::singleShot(0, &guard, [&] {
    if (!LMALI) return;
    result.opened = VisiblePanel() != nullptr;
    if (inside) {
      inside();
      result.inside_ran = true;
    }
    if (LMALI) kv::LABCLICK(&w, w, 10, 10);
  });
  action();
  QCoreApplication::processEvents();  // the check runs here when nothing opened
  return result;
}

// Answers the next message box as a user would; counts the boxes seen.
void AnswerBoxes(QMessageBox::StandardButton answer, int* seen, QString* text) {
  QTimer::singleShot(50, [=] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(top);
      if (box == nullptr || !box->isVisible()) continue;
      ++*seen;
      if (text) *text = box->text();
      box->button(answer)->click();
    }
  });
}

}  // namespace

class MainWindowPanelTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void init();
  void cleanup();
  void movesIntoTheBandOpen_data();
  void movesIntoTheBandOpen();
  void whatTheMoveCrosses_data();
  void whatTheMoveCrosses();
  void clickOnTheLabel();
  void busyOpensNothing();
  void deleteKeyOnTheGrid();
  void deleteKeyWhileThePanelIsActive();

 private:
  // The window as the interactive run has it: shown and active.
  kv::MainWindow* Show(int rows = 3);

  std::unique_ptr<kv::MainWindow> window_;
  kv::LinkOpener saved_opener_;
};

void MainWindowPanelTest::initTestCase() { QFont::insertSubstitution("Arial", "Liberation Sans"); }

void MainWindowPanelTest::init() {
  saved_opener_ = kv::SetLinkOpener([](const QUrl&) {});
}

void MainWindowPanelTest::cleanup() {
  window_.reset();
  kv::SetLinkOpener(saved_opener_);
  QVERIFY(!LMALI);
  QCOMPARE(PanelCount(), 0);
}

kv::MainWindow* MainWindowPanelTest::Show(int rows) {
  window_ = std::make_unique<kv::MainWindow>(Rows(rows), false);
  kv::MainWindow* w = window_.get();
  w->show();
  w->FocusFirstControl();
  QApplication::setActiveWindow(w);
  if (!QTest::qWaitForWindowExposed(w)) return nullptr;
  // A first move well away from the band, so every later move is a change.
  MoveTo(*w, 240, 300);
  return w;
}

void MainWindowPanelTest::movesIntoTheBandOpen_data() {
  QTest::addColumn<int>("y");
  QTest::addColumn<int>("x");
  QTest::addColumn<bool>("opens");
  QTest::newRow("band above the label") << 310 << 600 << true;
  QTest::newRow("first row of the band") << 301 << 591 << true;
  QTest::newRow("band below the label") << 345 << 600 << true;
  QTest::newRow("over the label") << 330 << 600 << false;
  QTest::newRow("top edge of the label") << 320 << 595 << false;
  QTest::newRow("row 300") << 300 << 600 << false;
  QTest::newRow("column 610") << 310 << 610 << false;
  QTest::newRow("column 590") << 310 << 590 << false;
}

void MainWindowPanelTest::movesIntoTheBandOpen() {
  QFETCH(int, y);
  QFETCH(int, x);
  QFETCH(bool, opens);
  kv::MainWindow* w = Show();
  QVERIFY(w);
  bool label_kept_it = false;
  const Opening got = Around(*w, [&] { MoveTo(*w, y, x); }, [&] {
    // Over "?" the pointer neither closes the open panel nor opens another.
    MoveTo(*w, 330, 600);
    MoveTo(*w, 335, 610);
    label_kept_it = LMALI && PanelCount() == 1;
  });
  QCOMPARE(got.opened, opens);
  if (opens) QVERIFY(label_kept_it);
  QVERIFY(!LMALI);
}

void MainWindowPanelTest::whatTheMoveCrosses_data() {
  QTest::addColumn<bool>("progress_view");
  QTest::addColumn<int>("y");
  QTest::addColumn<int>("x");
  QTest::addColumn<bool>("reaches");
  // Controls that keep their mouse: the panel stays open while the pointer
  // crosses them.
  QTest::newRow("grid cells") << false << 100 << 300 << false;
  QTest::newRow("grid header") << false << 28 << 100 << false;
  QTest::newRow("button1") << false << 270 << 100 << false;
  QTest::newRow("button5") << false << 320 << 250 << false;
  QTest::newRow("button2") << false << 270 << 500 << false;
  QTest::newRow("check1") << false << 255 << 250 << false;
  QTest::newRow("check3") << false << 300 << 300 << false;
  QTest::newRow("Progress_1") << true << 150 << 300 << false;
  QTest::newRow("button6 in the progress view") << true << 310 << 100 << false;
  // The window itself, the status labels and hidden controls let it through.
  QTest::newRow("window between grid and buttons") << false << 240 << 300 << true;
  QTest::newRow("window left of the grid") << false << 100 << 20 << true;
  QTest::newRow("left of the band") << false << 330 << 580 << true;
  QTest::newRow("Label1") << true << 80 << 300 << true;
  QTest::newRow("LABEL2") << true << 110 << 300 << true;
  QTest::newRow("LABEL2 past the grid's columns") << true << 110 << 575 << true;
  QTest::newRow("hidden grid") << true << 200 << 300 << true;
  QTest::newRow("hidden grid header") << true << 28 << 100 << true;
}

void MainWindowPanelTest::whatTheMoveCrosses() {
  QFETCH(bool, progress_view);
  QFETCH(int, y);
  QFETCH(int, x);
  QFETCH(bool, reaches);
  kv::MainWindow* w = Show();
  QVERIFY(w);
  if (progress_view) {
    w->ShowProgressView();
    QVERIFY(w->grid()->isHidden());
  }
  bool closed = false;
  bool stayed_visible = false;
  const Opening got = Around(*w, [&] { MoveTo(*w, 310, 600); }, [&] {
    QPointer<QWidget> panel = VisiblePanel();
    MoveTo(*w, y, x);
    closed = !LMALI && panel.isNull();
    if (QWidget* control = w->childAt(x, y)) {
      // The control under the pointer has it (its hover look, its clicks).
      QVERIFY2(control->underMouse(), qPrintable(control->objectName()));
    }
    stayed_visible = LMALI && VisiblePanel() == panel.data();
    if (!closed) {
      // The window's own area still closes it: the stray move changed nothing.
      MoveTo(*w, 240, 10);
      QVERIFY(!LMALI);
    }
  });
  QVERIFY(got.inside_ran);
  QCOMPARE(closed, reaches);
  QCOMPARE(stayed_visible, !reaches);
}

void MainWindowPanelTest::clickOnTheLabel() {
  kv::MainWindow* w = Show();
  QVERIFY(w);
  QPointer<QWidget> first;
  bool second_click_did_nothing = false;
  qint64 second_click_took = -1;
  const Opening got = Around(*w, [&] { ClickAt(*w, 330, 600); }, [&] {
    first = VisiblePanel();
    QElapsedTimer clock;
    clock.start();
    ClickAt(*w, 330, 600);  // returns at once: the panel is already open
    second_click_took = clock.elapsed();
    second_click_did_nothing = LMALI && PanelCount() == 1 && VisiblePanel() == first.data();
    // The pointer leaving the band closes it, as for a panel the band opened.
    MoveTo(*w, 200, 20);
    QVERIFY(!LMALI);
    QVERIFY(first.isNull());
  });
  QVERIFY(got.opened);
  QVERIFY(got.inside_ran);
  QVERIFY(second_click_did_nothing);
  QVERIFY2(second_click_took >= 0 && second_click_took < 1000, QByteArray::number(second_click_took));

  // And again, at once.
  QVERIFY(Around(*w, [&] { ClickAt(*w, 330, 600); }).opened);
}

void MainWindowPanelTest::busyOpensNothing() {
  kv::MainWindow* w = Show();
  QVERIFY(w);
  w->SetJobControlsEnabled(false, true);
  QVERIFY(w->IsBusy());
  QVERIFY(!Around(*w, [&] { MoveTo(*w, 310, 600); }).opened);
  QVERIFY(!Around(*w, [&] { ClickAt(*w, 330, 600); }).opened);
  QVERIFY(!Around(*w, [&] { MoveTo(*w, 345, 605); }).opened);
  w->SetJobControlsEnabled(true, true);

  // A panel opened before the job started closes as usual when the pointer
  // leaves, and nothing opens again while the job runs.
  bool closed_while_busy = false;
  bool reopened_while_busy = true;
  const Opening got = Around(*w, [&] { MoveTo(*w, 310, 600); }, [&] {
    w->SetJobControlsEnabled(false, true);
    MoveTo(*w, 240, 300);
    closed_while_busy = !LMALI && VisiblePanel() == nullptr;
    MoveTo(*w, 310, 600);
    reopened_while_busy = LMALI;
    w->SetJobControlsEnabled(true, true);
  });
  QVERIFY(got.opened);
  QVERIFY(closed_while_busy);
  QVERIFY(!reopened_while_busy);
}

void MainWindowPanelTest::deleteKeyOnTheGrid() {
  kv::MainWindow* w = Show(5);
  QVERIFY(w);
  QVERIFY(QTest::qWaitForWindowActive(w));
  // Rows 2 and 4 picked with the mouse: the grid keeps its clicks.
  auto row_centre = [&](int position) {
    const QRect cell = w->grid()->visualRect(w->model()->index(position - 1, 1));
    const QPoint at = w->grid()->viewport()->mapTo(w, cell.center());
    return at;
  };
  const QPoint second = row_centre(2);
  const QPoint fourth = row_centre(4);
  ClickAt(*w, second.y(), second.x());
  ClickAt(*w, fourth.y(), fourth.x(), Qt::ControlModifier);
  QCOMPARE(w->SelectedRows(), (std::vector<int>{2, 4}));
  QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->grid()));

  int boxes = 0;
  QString question;
  // No leaves everything as it was.
  AnswerBoxes(QMessageBox::No, &boxes, &question);
  QTest::keyClick(w->windowHandle(), Qt::Key_Delete);
  QCOMPARE(boxes, 1);
  QCOMPARE(w->RowCount(), 5);
  QCOMPARE(w->SelectedRows(), (std::vector<int>{2, 4}));
  // The window system gives the activation back to the box's owner; the
  // offscreen platform leaves no window active, so the test does it.
  QApplication::setActiveWindow(w);
  QVERIFY(QTest::qWaitForWindowActive(w));

  AnswerBoxes(QMessageBox::Yes, &boxes, &question);
  QTest::keyClick(w->windowHandle(), Qt::Key_Delete);
  QCOMPARE(boxes, 2);
  QCOMPARE(question, QString::fromUtf8("Želite obrisati označene redove?\r\n\r\nOznačeno:2"));
  QCOMPARE(w->RowCount(), 3);
  std::vector<std::string> rbr;
  for (int p = 1; p <= w->RowCount(); ++p) rbr.push_back(w->GetRow(p).rbr);
  QCOMPARE(rbr, (std::vector<std::string>{"1", "3", "5"}));
  for (int p = 1; p <= 3; ++p) {
    const QColor want = p % 2 == 0 ? QColor(222, 222, 222) : QColor(255, 255, 255);
    QCOMPARE(w->model()->data(w->model()->index(p - 1, 0), Qt::BackgroundRole).value<QColor>(), want);
  }
}

void MainWindowPanelTest::deleteKeyWhileThePanelIsActive() {
  kv::MainWindow* w = Show(4);
  QVERIFY(w);
  w->grid()->selectRow(0);
  w->grid()->setFocus();
  int boxes = 0;
  bool panel_was_active = false;
  const Opening got = Around(*w, [&] { MoveTo(*w, 310, 600); }, [&] {
    QWidget* panel = VisiblePanel();
    QTRY_COMPARE(QApplication::activeWindow(), panel);
    panel_was_active = true;
    // Should a box come up after all, it is answered so the test goes on.
    AnswerBoxes(QMessageBox::Yes, &boxes, nullptr);
    QTest::keyClick(panel->windowHandle(), Qt::Key_Delete);
    QTest::qWait(100);
  });
  QVERIFY(got.inside_ran);
  QVERIFY(panel_was_active);
  QCOMPARE(boxes, 0);
  QCOMPARE(w->RowCount(), 4);
}

QTEST_MAIN(MainWindowPanelTest)
#include "main_window_panel_test.moc"
