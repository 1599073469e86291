// The main window: its controls, their names, places and start state, the
// focus, the grid's colours by position, and JobWindow on it.
#include <QtTest>

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTimer>

#include "engine/notices.h"
#include "platform/fs/files.h"
#include "platform/testing/temp_dir.h"
#include "shell/file_list_model.h"
#include "shell/main_window.h"
#include "shell/msgt.h"

// Registers std::vector<int> with Qt's type system so that QTest::addColumn and QFETCH can carry a
// selection in JobsLeaveTheSelectionAlone's data rows.
Q_DECLARE_METATYPE(std::vector<int>)

namespace {

// Builds n rows numbered from 1, each with a path built from its number and an empty status;
// Rows(3) gives {"1","/d/T1.DBF",""} to {"3","/d/T3.DBF",""}, and Rows(0) gives an empty list.
std::vector<kv::FileRow> Rows(int n) {
  std::vector<kv::FileRow> rows;
  for (int i = 1; i <= n; ++i) rows.push_back({std::to_string(i), "/d/T" + std::to_string(i) + ".DBF", ""});
  return rows;
}

// Positions are 1-based as in JobWindow, so position 2 reads model row 1. Only column 1 is
// sampled, which is the path column in the header order checked below.
QColor CellColour(kv::MainWindow& w, int position) {
  return w.model()->data(w.model()->index(position - 1, 1), Qt::BackgroundRole).value<QColor>();
}

// Rows at even positions light grey, odd ones white.
bool ColoursByPosition(kv::MainWindow& w) {
  // Checks every cell of every row and stops at the first mismatch. An empty grid passes. For
  // example, with five rows, positions 2 and 4 must be (222,222,222) in all three columns and
  // positions 1, 3 and 5 must be white.
  for (int p = 1; p <= w.RowCount(); ++p) {
    const QColor want = p % 2 == 0 ? QColor(222, 222, 222) : QColor(255, 255, 255);
    for (int c = 0; c < 3; ++c) {
      if (w.model()->data(w.model()->index(p - 1, c), Qt::BackgroundRole).value<QColor>() != want) return false;
    }
  }
  return true;
}

// Clears first, so the selection afterwards is exactly the given positions in whatever order they
// are listed. The Rows flag widens each column-0 index to its whole row, as a user's click would.
void Select(kv::MainWindow& w, std::initializer_list<int> positions) {
  w.grid()->clearSelection();
  for (int p : positions) {
    w.grid()->selectionModel()->select(w.model()->index(p - 1, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
}

// Answers every box that shows, as a user would: Yes where there is one,
// else OK; for as long as it lives.
class BoxAnswerer : public QObject {
 public:
  // Polls on a 20 ms timer rather than answering once. A modal box runs its own event loop, and
  // timers still fire inside it, so boxes that come up one after another during a job are each
  // clicked. A box with neither Yes nor OK is left open.
  BoxAnswerer() {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, this, [] {
      for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(top);
        if (box == nullptr || !box->isVisible()) continue;
        QAbstractButton* button = box->button(QMessageBox::Yes);
        if (button == nullptr) button = box->button(QMessageBox::Ok);
        if (button != nullptr) button->click();
      }
    });
    timer_.start();
  }

 private:
  QTimer timer_;
};

// A window shown and active, as the user has it, with the focus where a start
// gives it.
void ShowActive(kv::MainWindow& w) {
  // Activation is requested explicitly and waited for before the focus is set. That way
  // FocusFirstControl acts on an active window and the focus it gives is the one the later checks
  // read.
  w.show();
  QApplication::setActiveWindow(&w);
  QVERIFY(QTest::qWaitForWindowActive(&w));
  w.FocusFirstControl();
}

// The main window as the user sees it now: what its backing store holds.
QImage OnScreen(kv::MainWindow& w) {
  // Grabs by the native window id, so the image shows what was actually painted, not what the
  // widgets would draw if asked now.
  return QGuiApplication::primaryScreen()->grabWindow(w.winId()).toImage();
}

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT
 private slots:
  // Substitutes a font only for rendering where Arial is missing. The requested family stays
  // "Arial", which is what ControlsAtTheirPlaces compares.
  void initTestCase() { QFont::insertSubstitution("Arial", "Liberation Sans"); }
  void ControlsAtTheirPlaces_data();
  void ControlsAtTheirPlaces();
  void StartState();
  void CentredAndFixed();
  void GridColumnsAndBehaviour();
  void ColoursFollowPositions();
  void RowsComeBackWhole();
  void SelectedRowsAscending();
  void JobControlsAndBusy();
  void ShowsDispatchOnlyWhenHidden();
  void LabelsAndProgress();
  void DeleteKeyWhicheverControlHasFocus();
  void TabGoesRoundTheControlsAndSelectsNothing();
  void JobsLeaveTheSelectionAlone_data();
  void JobsLeaveTheSelectionAlone();
  void ALongDeletionHidesTheGrid();
  void FocusComesBackAfterTheBusyStretch_data();
  void FocusComesBackAfterTheBusyStretch();
};

// Geometries are in client coordinates, relative to the window's top-left inside its frame.
// Controls in the progress view (LABEL2, Label1, Progress_1) are listed alongside the grid-view
// ones because all are children of the same window.
void MainWindowTest::ControlsAtTheirPlaces_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QRect>("geometry");
  QTest::addColumn<QString>("text");
  QTest::newRow("LABEL2") << "LABEL2" << QRect(60, 100, 520, 20) << "-";
  QTest::newRow("button1") << "button1" << QRect(40, 250, 150, 40) << "437 -> Latin2";
  QTest::newRow("check1") << "check1" << QRect(220, 250, 100, 20) << "Pakiranje";
  QTest::newRow("check2") << "check2" << QRect(220, 270, 100, 20) << "Reindeksiranje";
  QTest::newRow("check3") << "check3" << QRect(220, 290, 120, 20) << "Samo memo polja";
  QTest::newRow("button5") << "button5" << QRect(220, 310, 100, 20) << "Provjeri baze";
  QTest::newRow("button2") << "button2" << QRect(420, 250, 150, 40) << "Reindeksiraj (852)";
  QTest::newRow("button3") << "button3" << QRect(420, 290, 150, 40) << "Reindeksiraj (437)";
  QTest::newRow("button6") << "button6" << QRect(40, 290, 150, 40) << "Latin2 -> 437";
  QTest::newRow("grid_1") << "grid_1" << QRect(40, 20, 530, 200) << "";
  QTest::newRow("Label1") << "Label1" << QRect(60, 70, 400, 26) << "";
  QTest::newRow("Labelu") << "Labelu" << QRect(590, 320, 40, 20) << "?";
  QTest::newRow("Progress_1") << "Progress_1" << QRect(40, 140, 520, 20) << "";
}

// Each control must be a direct child of the window. Text is compared only for buttons and labels,
// so the empty text given for the grid and the progress bar is never checked. Font family and size
// are checked for every control.
void MainWindowTest::ControlsAtTheirPlaces() {
  QFETCH(QString, name);
  QFETCH(QRect, geometry);
  QFETCH(QString, text);
  kv::MainWindow w(Rows(3), false);
  auto* control = w.findChild<QWidget*>(name);
  QVERIFY(control);
  QCOMPARE(control->parentWidget(), &w);
  QCOMPARE(control->geometry(), geometry);
  if (auto* b = qobject_cast<QAbstractButton*>(control)) QCOMPARE(b->text(), text);
  if (auto* l = qobject_cast<QLabel*>(control)) QCOMPARE(l->text(), text);
  QCOMPARE(control->font().family(), QString("Arial"));
  QCOMPARE(control->font().pointSize(), 9);
}

// The window is shown but not made active, so this checks only the widget that would take the
// focus, not the application's focus.
void MainWindowTest::StartState() {
  kv::MainWindow w(Rows(3), false);
  w.show();
  w.FocusFirstControl();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  QCOMPARE(w.objectName(), QString("Form"));
  QCOMPARE(w.windowTitle(), QString("Tresk: 16bit -> 32bit (V2.3)"));
  QVERIFY(w.findChild<QCheckBox*>("check1")->isChecked());
  QVERIFY(w.findChild<QCheckBox*>("check2")->isChecked());
  QVERIFY(!w.findChild<QCheckBox*>("check3")->isChecked());
  QVERIFY(w.OptionOn(kv::Option::kPack) && w.OptionOn(kv::Option::kReindex) && !w.OptionOn(kv::Option::kMemoOnly));
  for (const char* hidden : {"Progress_1", "LABEL2", "Label1"}) {
    QVERIFY2(w.findChild<QWidget*>(hidden)->isHidden(), hidden);
  }
  QVERIFY(w.grid()->isVisible());
  QVERIFY(!w.IsBusy());
  QVERIFY(w.SelectedRows().empty());
  QCOMPARE(w.findChild<QProgressBar*>("Progress_1")->value(), 0);
  QCOMPARE(w.focusWidget(), w.findChild<QWidget*>("button1"));

  // Keyboard order: button1, check1, check2, check3, button5, button2, button3, button6, grid_1.
  const char* order[] = {"button1", "check1", "check2", "check3", "button5",
                         "button2", "button3", "button6", "grid_1"};
  QWidget* at = w.findChild<QWidget*>("button1");
  for (size_t i = 1; i < std::size(order); ++i) {
    at = at->nextInFocusChain();
    while (at->focusPolicy() == Qt::NoFocus || at->parentWidget() != &w) at = at->nextInFocusChain();
    QCOMPARE(at->objectName(), QString(order[i]));
  }
  // The status labels let the mouse through to the window.
  QVERIFY(w.findChild<QWidget*>("Label1")->testAttribute(Qt::WA_TransparentForMouseEvents));
  QVERIFY(w.findChild<QWidget*>("LABEL2")->testAttribute(Qt::WA_TransparentForMouseEvents));
  QVERIFY(!w.findChild<QWidget*>("Labelu")->testAttribute(Qt::WA_TransparentForMouseEvents));
  QVERIFY(w.hasMouseTracking());
}

void MainWindowTest::CentredAndFixed() {
  kv::MainWindow w(Rows(0), false);
  // The fixed size is the client area, with minimum and maximum pinned to it. Centring instead
  // uses the outer 620 by 380. On a 1920 by 1080 screen the window lands at ((1920-620)/2,
  // (1080-380)/2) = (650, 350).
  QCOMPARE(w.size(), QSize(614, 351));
  QCOMPARE(w.minimumSize(), QSize(614, 351));
  QCOMPARE(w.maximumSize(), QSize(614, 351));
  QVERIFY(!w.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
  QVERIFY(w.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
  QVERIFY(w.windowFlags().testFlag(Qt::WindowCloseButtonHint));
  w.Centre();
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  QCOMPARE(w.pos(), QPoint((screen.width() - 620) / 2, (screen.height() - 380) / 2));
}

// Two rows are enough to check both header data and the row access that follows.
void MainWindowTest::GridColumnsAndBehaviour() {
  kv::MainWindow w(Rows(2), false);
  QTableView* g = w.grid();
  QCOMPARE(w.model()->columnCount(), 3);
  const char* names[] = {"Rbr", "Datoteka", "Status"};
  const int widths[] = {40, 340, 140};
  for (int c = 0; c < 3; ++c) {
    QCOMPARE(w.model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), QString(names[c]));
    QCOMPARE(g->horizontalHeader()->sectionSize(c), widths[c]);
  }
  QCOMPARE(g->selectionMode(), QAbstractItemView::ExtendedSelection);
  QCOMPARE(g->selectionBehavior(), QAbstractItemView::SelectRows);
  QCOMPARE(g->editTriggers(), QAbstractItemView::NoEditTriggers);
  QVERIFY(!g->isSortingEnabled());
  QVERIFY(g->horizontalHeader()->sectionsMovable());
  QVERIFY(!(w.model()->flags(w.model()->index(0, 1)) & Qt::ItemIsEditable));

  // A header dragged to another place changes only the display.
  g->horizontalHeader()->moveSection(2, 0);
  // After the header drag, GetRow and SetRow still address model columns. The status written by
  // SetRow therefore appears in model column 2, even though that column is now displayed first.
  QCOMPARE(w.GetRow(1), (kv::FileRow{"1", "/d/T1.DBF", ""}));
  w.SetRow(1, {"1", "/d/X.DBF", "OK"});
  QCOMPARE(w.model()->data(w.model()->index(0, 2), Qt::DisplayRole).toString(), QString("OK"));
}

// Colours are tied to the current position, not to the row's identity, so every change that shifts
// rows must recolour the ones below it.
void MainWindowTest::ColoursFollowPositions() {
  kv::MainWindow w(Rows(5), false);
  QVERIFY(ColoursByPosition(w));
  QCOMPARE(CellColour(w, 2), QColor(222, 222, 222));
  QCOMPARE(CellColour(w, 3), QColor(255, 255, 255));

  Select(w, {1, 4});
  w.SetRow(3, {"3", "/d/T3.DBF", "Radim"});
  QCOMPARE(w.GetRow(3).status, std::string("Radim"));
  QCOMPARE(w.GetRow(2), (kv::FileRow{"2", "/d/T2.DBF", ""}));
  QCOMPARE(w.GetRow(4), (kv::FileRow{"4", "/d/T4.DBF", ""}));
  QCOMPARE(w.SelectedRows(), (std::vector<int>{1, 4}));
  QVERIFY(ColoursByPosition(w));

  // After row 2 goes, the rows that were 3 and 5 stand at 2 and 4: grey.
  w.DeleteRow(2);
  QCOMPARE(w.RowCount(), 4);
  // Deleting position 2 of five shifts rows 3 to 5 up by one. The row numbered "3" now stands at 2
  // and turns grey, and the one numbered "5" stands at 4. The earlier selection {1, 4} becomes {1,
  // 3}.
  QCOMPARE(w.GetRow(2).rbr, std::string("3"));
  QCOMPARE(w.GetRow(4).rbr, std::string("5"));
  QCOMPARE(CellColour(w, 2), QColor(222, 222, 222));
  QCOMPARE(CellColour(w, 4), QColor(222, 222, 222));
  QVERIFY(ColoursByPosition(w));
  // The selection of the other rows stays.
  QCOMPARE(w.SelectedRows(), (std::vector<int>{1, 3}));
  QCOMPARE(w.model()->data(w.model()->index(0, 0), Qt::ForegroundRole).value<QColor>(), QColor(Qt::black));
}

void MainWindowTest::RowsComeBackWhole() {
  // A long path, bytes that are no UTF-8, and a zero byte all come back as given.
  const std::string long_path = "/" + std::string(3000, 'a') + "/T.DBF";
  // Both pieces use the explicit length constructor so that the bytes after a zero byte are kept.
  // A plain literal would stop at the zero. The result is a 12-byte path with a zero byte inside
  // it.
  const std::string odd = std::string("/d/\xE8\xFF", 5) + std::string("\0x", 2) + ".DBF";
  kv::MainWindow w({{"1", long_path, ""}, {"2", odd, "Preskočeno"}}, false);
  QCOMPARE(w.GetRow(1).datoteka, long_path);
  QCOMPARE(w.GetRow(2).datoteka, odd);
  QCOMPARE(w.GetRow(2).status, std::string("Preskočeno"));
  // Positions outside 1..RowCount, here 0 and 3 of two rows, give back a default-constructed
  // FileRow rather than failing.
  QCOMPARE(w.GetRow(0), kv::FileRow{});
  QCOMPARE(w.GetRow(3), kv::FileRow{});
}

void MainWindowTest::SelectedRowsAscending() {
  kv::MainWindow w(Rows(9), false);
  QVERIFY(w.SelectedRows().empty());
  // Rows selected as 7 then 3 come back sorted as {3, 7}, whatever order the selection model holds
  // them in.
  Select(w, {7, 3});
  QCOMPARE(w.SelectedRows(), (std::vector<int>{3, 7}));
}

void MainWindowTest::JobControlsAndBusy() {
  struct Case {
    bool on;
    bool with_memo;
    bool check3_after;
  };
  // Each case is {on, with_memo, check3 enabled after}. Disabling without the memo option leaves
  // check3 enabled, disabling with it disables check3, and enabling turns all of them on. The
  // cases run in order on one window, so each starts from the state the previous one left.
  const Case cases[] = {{false, false, true}, {false, true, false}, {true, true, true}};
  kv::MainWindow w(Rows(1), false);
  for (const Case& c : cases) {
    w.SetJobControlsEnabled(c.on, c.with_memo);
    for (const char* n : {"button1", "button2", "button3", "button5", "button6", "check1", "check2"}) {
      QCOMPARE(w.findChild<QWidget*>(n)->isEnabled(), c.on);
    }
    QCOMPARE(w.findChild<QWidget*>("check3")->isEnabled(), c.check3_after);
    QCOMPARE(w.IsBusy(), !c.on);
  }
}

void MainWindowTest::ShowsDispatchOnlyWhenHidden() {
  // A never-shown window (a /HIDE run): the shows still dispatch, by the
  // controls' own hidden state.
  for (bool shown : {false, true}) {
    // The loop runs first for a /HIDE window that is never shown, then for a shown one. The
    // dispatch counts must match in both, because they depend on the controls' hidden state, not
    // on the window's.
    kv::MainWindow w(Rows(2), !shown);
    if (shown) {
      w.show();
      QVERIFY(QTest::qWaitForWindowExposed(&w));
    }
    int dispatched = 0;
    // Queues a zero-delay timer. The counter rises only if a later call runs the event loop, which
    // shows whether that call dispatched the pending messages.
    auto post = [&] { QTimer::singleShot(0, [&] { ++dispatched; }); };
    // Each of the three shows runs what is pending.
    post();
    w.ShowProgressView();
    QCOMPARE(dispatched, 1);
    QVERIFY(w.grid()->isHidden());
    for (const char* n : {"Progress_1", "LABEL2", "Label1"}) QVERIFY(!w.findChild<QWidget*>(n)->isHidden());
    QCOMPARE(w.isVisible(), shown);
    // Already in the progress view: nothing is dispatched.
    post();
    w.ShowProgressView();
    QCOMPARE(dispatched, 1);
    w.ShowGridView();
    // The message posted before the second ShowProgressView is the one this ShowGridView
    // dispatches, bringing the count to 2. The redundant ShowGridView that follows dispatches
    // nothing, and ProcessMessages always dispatches, giving 3.
    QCOMPARE(dispatched, 2);
    QVERIFY(!w.grid()->isHidden());
    QVERIFY(w.grid()->updatesEnabled());
    for (const char* n : {"Progress_1", "LABEL2", "Label1"}) QVERIFY(w.findChild<QWidget*>(n)->isHidden());
    post();
    w.ShowGridView();
    QCOMPARE(dispatched, 2);
    w.ProcessMessages();
    QCOMPARE(dispatched, 3);
  }
}

void MainWindowTest::LabelsAndProgress() {
  // The window is created hidden and never shown, so only the text and value setters are
  // exercised. Hidden() simply reports the flag given to the constructor.
  kv::MainWindow w(Rows(1), true);
  w.SetLabel1("Pregledavam");
  w.SetLabel2("Indeks: č");
  QCOMPARE(w.findChild<QLabel*>("Label1")->text(), QString("Pregledavam"));
  // The std::string_view text is read as UTF-8, so the multi-byte letter comes back as one
  // character.
  QCOMPARE(w.findChild<QLabel*>("LABEL2")->text(), QString::fromUtf8("Indeks: č"));
  w.SetLabel1("");
  QCOMPARE(w.findChild<QLabel*>("Label1")->text(), QString());
  w.SetProgress(42);
  QCOMPARE(w.findChild<QProgressBar*>("Progress_1")->value(), 42);
  w.SetTitle("Tresk: 16bit -> 32bit ");
  QCOMPARE(w.windowTitle(), QString("Tresk: 16bit -> 32bit "));
  QVERIFY(w.Hidden());
}

void MainWindowTest::DeleteKeyWhicheverControlHasFocus() {
  kv::MainWindow w(Rows(4), false);
  w.show();
  QApplication::setActiveWindow(&w);
  QVERIFY(QTest::qWaitForWindowActive(&w));
  // Each round selects the first row and gives the focus to a different kind of control. Delete
  // must reach the deletion from a check box, the grid and a button alike. Starting from four
  // rows, three rounds leave one.
  for (const char* focus : {"check1", "grid_1", "button2"}) {
    const int before = w.RowCount();
    Select(w, {1});
    w.findChild<QWidget*>(focus)->setFocus();
    // The deletion's question: answered Yes as a user would.
    QTimer::singleShot(50, [] {
      for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible()) {
          box->button(QMessageBox::Yes)->click();
        }
      }
    });
    QTest::keyClick(w.findChild<QWidget*>(focus), Qt::Key_Delete);
    QCOMPARE(w.RowCount(), before - 1);
    // Re-activates the window after the box has closed, so the next key goes to a window that has
    // the activation.
    QApplication::setActiveWindow(&w);
  }
  // While busy the key does nothing.
  w.SetJobControlsEnabled(false, true);
  Select(w, {1});
  QTest::keyClick(w.grid(), Qt::Key_Delete);
  // While the job controls are disabled, Delete is ignored and the one remaining row stays.
  QCOMPARE(w.RowCount(), 1);
}

void MainWindowTest::TabGoesRoundTheControlsAndSelectsNothing() {
  kv::MainWindow w(Rows(3), false);
  ShowActive(w);
  const QStringList order{"button1", "check1", "check2", "check3", "button5",
                          "button2", "button3", "button6", "grid_1"};
  auto focus = [] { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(); };
  for (int round = 0; round < 2; ++round) {
    // Tabs forward through all nine controls twice. The index i % 9 makes the ninth Tab of a round
    // wrap from grid_1 back to button1.
    for (int i = 1; i <= int(order.size()); ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(focus(), order[i % order.size()]);
    }
  }
  for (int round = 0; round < 2; ++round) {
    // Shift+Tab from button1 goes first to grid_1 and then back down the list to button1, again
    // for two rounds. Tabbing into the grid must not select a row, as checked after both
    // directions.
    for (int i = int(order.size()) - 1; i >= 0; --i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
      QCOMPARE(focus(), order[i]);
    }
  }
  QVERIFY(w.SelectedRows().empty());
}

void MainWindowTest::JobsLeaveTheSelectionAlone_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<std::vector<int>>("selection");
  // Five buttons times two selections gives ten data rows, each named after the button and the
  // selection.
  for (const char* button : {"button5", "button2", "button3", "button1", "button6"}) {
    QTest::newRow((std::string(button) + ", nothing selected").c_str()) << button << std::vector<int>{};
    QTest::newRow((std::string(button) + ", row 2 selected").c_str()) << button << std::vector<int>{2};
  }
}

void MainWindowTest::JobsLeaveTheSelectionAlone() {
  QFETCH(QString, button);
  QFETCH(std::vector<int>, selection);
  kv::testing::TempDir program;
  kv::fs::SetProgramFolderForTesting(program.path());
  kv::QtNotices notices;
  kv::SetNotices(&notices);
  kv::SetOpenerForTesting("true");  // the check job opens its error log
  {
    // Tables that are not there: every job walks the rows and opens nothing.
    kv::MainWindow w(Rows(3), false);
    ShowActive(w);
    w.grid()->clearSelection();
    for (int p : selection) {
      w.grid()->selectionModel()->select(w.model()->index(p - 1, 0),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    BoxAnswerer answerer;
    // A click, as the user starts a job: the button takes the focus first.
    QTest::mouseClick(w.findChild<QWidget*>(button), Qt::LeftButton);
    QVERIFY(!w.IsBusy());
    QCOMPARE(w.SelectedRows(), selection);
    QVERIFY(QApplication::focusWidget() != w.grid());
  }
  kv::SetOpenerForTesting(QString());
  kv::SetNotices(nullptr);
  kv::fs::SetProgramFolderForTesting("");
}

void MainWindowTest::ALongDeletionHidesTheGrid() {
  // Looks at the screen while the rows go, once the progress view is up.
  class Watched : public kv::MainWindow {
   public:
    using MainWindow::MainWindow;
    // Captures the screen only on the first dispatch while busy, since seen stays non-null
    // afterwards. The 50 ms wait lets the window paint after the switch to the progress view.
    void ProcessMessages() override {
      MainWindow::ProcessMessages();
      if (IsBusy() && seen.isNull()) {
        QTest::qWait(50);  // the window paints what the view switch left
        seen = OnScreen(*this);
      }
    }
    QImage seen;
  };
  // Sixty rows are all selected and deleted in one go.
  Watched w(Rows(60), false);
  ShowActive(w);
  w.grid()->selectAll();
  QTest::qWait(50);
  // A point of the grid that neither the labels nor the progress bar cover.
  const QPoint inside(500, 200);
  const QColor selected = OnScreen(w).pixelColor(inside);
  QVERIFY(selected != w.palette().color(QPalette::Window));
  BoxAnswerer answerer;
  QTest::keyClick(w.grid(), Qt::Key_Delete);
  QCOMPARE(w.RowCount(), 0);
  QVERIFY(!w.seen.isNull());
  QCOMPARE(w.seen.pixelColor(inside), w.palette().color(QPalette::Window));
}

// Four starts times with or without a Tab gives eight rows. In every row the focus must come back
// to the control that started the stretch.
void MainWindowTest::FocusComesBackAfterTheBusyStretch_data() {
  QTest::addColumn<QString>("start");  // the button clicked, or "Delete" on the grid
  QTest::addColumn<bool>("tab");       // a Tab typed while the stretch runs
  QTest::addColumn<QString>("focus_after");
  for (bool tab : {false, true}) {
    const char* with = tab ? ", a Tab meanwhile" : "";
    QTest::newRow((std::string("deletion of 60 rows") + with).c_str()) << "Delete" << tab << "grid_1";
    QTest::newRow((std::string("conversion") + with).c_str()) << "button1" << tab << "button1";
    QTest::newRow((std::string("reindex") + with).c_str()) << "button2" << tab << "button2";
    QTest::newRow((std::string("check") + with).c_str()) << "button5" << tab << "button5";
  }
}

void MainWindowTest::FocusComesBackAfterTheBusyStretch() {
  QFETCH(QString, start);
  QFETCH(bool, tab);
  QFETCH(QString, focus_after);
  // Notes where the focus is while the stretch runs, and types the Tab.
  class Watched : public kv::MainWindow {
   public:
    using MainWindow::MainWindow;
    // On the first dispatch while busy, this notes any check box holding the focus and, when tab
    // is set, types exactly one Tab.
    void ProcessMessages() override {
      MainWindow::ProcessMessages();
      if (!IsBusy()) return;
      QWidget* focused = QApplication::focusWidget();
      // This is checked only before the test types its own Tab. A Tab from button1 legitimately
      // moves to check1, which must not count as the focus falling to an option on its own.
      if (!tabbed && qobject_cast<QCheckBox*>(focused) != nullptr) focus_on_an_option = true;
      if (tab && !tabbed) {
        tabbed = true;
        QTest::keyClick(focused != nullptr ? focused : this, Qt::Key_Tab);
      }
    }
    bool tab = false;
    bool tabbed = false;
    bool focus_on_an_option = false;
  };
  kv::testing::TempDir program;
  kv::fs::SetProgramFolderForTesting(program.path());
  kv::QtNotices notices;
  kv::SetNotices(&notices);
  kv::SetOpenerForTesting("true");
  {
    Watched w(Rows(60), false);
    w.tab = tab;
    ShowActive(w);
    BoxAnswerer answerer;
    if (start == "Delete") {
      // Clicks inside the grid's viewport at (100, 10), in the first row, so the grid gets the
      // focus as a user's click would give it. Delete then starts from the grid.
      QTest::mouseClick(w.grid()->viewport(), Qt::LeftButton, {}, QPoint(100, 10));
      QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.grid()));
      w.grid()->selectAll();
      QTest::keyClick(w.grid(), Qt::Key_Delete);
      QCOMPARE(w.RowCount(), 0);
    } else {
      QTest::mouseClick(w.findChild<QWidget*>(start), Qt::LeftButton);
    }
    QVERIFY(!w.IsBusy());
    QCOMPARE(w.tabbed, tab);
    // The notices at the end gave the window its activation back.
    QTRY_VERIFY(QApplication::activeWindow() == &w);
    QVERIFY(QApplication::focusWidget() != nullptr);
    QCOMPARE(QApplication::focusWidget()->objectName(), focus_after);
    // Not even for a moment did the focus fall to an option on its own.
    QVERIFY(!w.focus_on_an_option);
  }
  kv::SetOpenerForTesting(QString());
  kv::SetNotices(nullptr);
  kv::fs::SetProgramFolderForTesting("");
}

// Creates the QApplication the widgets need and runs every private slot in declaration order, with
// the data-driven ones once per data row.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
