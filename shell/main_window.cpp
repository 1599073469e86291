#include "shell/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <algorithm>

#include "engine/check_job.h"
#include "engine/convert_job.h"
#include "engine/exit_control.h"
#include "engine/reindex_job.h"
#include "engine/tablelist.h"
#include "shell/click_label.h"
#include "shell/error_report.h"
#include "shell/file_list_model.h"
#include "shell/image_button.h"
#include "shell/info_panel.h"
#include "shell/row_deletion.h"

// Resources live in this static library; they are registered once, by hand.
static void InitShellResources() { Q_INIT_RESOURCE(resources); }

namespace kv {

namespace {

MainWindow* g_form = nullptr;

QString Text(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

}  // namespace

// ---------------------------------------------------------------- the window

MainWindow::MainWindow(const std::vector<FileRow>& rows, bool hidden)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint),
      hidden_(hidden) {
  InitShellResources();
  setObjectName("Form");
  setWindowTitle(QString::fromUtf8(kFormTitle));
  setFont(QFont("Arial", 9));
  move(10, 110);
  setFixedSize(kClientWidth, kClientHeight);
  setMouseTracking(true);

  const QPixmap bitmap(":/PROJECT41");
  const QPixmap icon = QIcon(":/S96").pixmap(32, 32);

  // Created in the order of the controls table, which is also the order the
  // focus takes.
  label2_ = new QLabel("-", this);
  label2_->setObjectName("LABEL2");
  label2_->setGeometry(60, 100, 520, 20);

  button1_ = new ImageButton("437 -> Latin2", bitmap, this);
  button1_->setObjectName("button1");
  button1_->setGeometry(40, 250, 150, 40);

  check1_ = new QCheckBox("Pakiranje", this);
  check1_->setObjectName("check1");
  check1_->setGeometry(220, 250, 100, 20);
  check1_->setChecked(true);

  check2_ = new QCheckBox("Reindeksiranje", this);
  check2_->setObjectName("check2");
  check2_->setGeometry(220, 270, 100, 20);
  check2_->setChecked(true);

  check3_ = new QCheckBox("Samo memo polja", this);
  check3_->setObjectName("check3");
  check3_->setGeometry(220, 290, 120, 20);

  button5_ = new QPushButton("Provjeri baze", this);
  button5_->setObjectName("button5");
  button5_->setGeometry(220, 310, 100, 20);

  button2_ = new ImageButton("Reindeksiraj (852)", icon, this);
  button2_->setObjectName("button2");
  button2_->setGeometry(420, 250, 150, 40);

  button3_ = new ImageButton("Reindeksiraj (437)", icon, this);
  button3_->setObjectName("button3");
  button3_->setGeometry(420, 290, 150, 40);

  button6_ = new ImageButton("Latin2 -> 437", bitmap, this);
  button6_->setObjectName("button6");
  button6_->setGeometry(40, 290, 150, 40);

  grid_ = new QTableView(this);
  grid_->setObjectName("grid_1");
  grid_->setGeometry(40, 20, 530, 200);
  model_ = new FileListModel(grid_);
  model_->SetRows(rows);
  grid_->setModel(model_);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Tab and Shift+Tab go from control to control; inside the grid they would
  // move the current cell, and with it the selection.
  grid_->setTabKeyNavigation(false);
  grid_->setSortingEnabled(false);
  grid_->setShowGrid(true);
  grid_->setWordWrap(false);
  grid_->verticalHeader()->hide();
  grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 4);
  QHeaderView* header = grid_->horizontalHeader();
  header->setSectionsMovable(true);
  header->setSectionsClickable(false);
  header->setHighlightSections(false);
  header->setSortIndicatorShown(false);
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  header->setStretchLastSection(false);
  header->resizeSection(0, 40);
  header->resizeSection(1, 340);
  header->resizeSection(2, 140);
  // The selection stays visible when the grid loses the focus.
  QPalette pal = grid_->palette();
  pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
  pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
               pal.color(QPalette::Active, QPalette::HighlightedText));
  grid_->setPalette(pal);

  label1_ = new QLabel(this);
  label1_->setObjectName("Label1");
  label1_->setGeometry(60, 70, 400, 26);

  labelu_ = new ClickLabel("?", this);
  labelu_->setObjectName("Labelu");
  labelu_->setGeometry(590, 320, 40, 20);

  progress_ = new QProgressBar(this);
  progress_->setObjectName("Progress_1");
  progress_->setGeometry(40, 140, 520, 20);
  progress_->setRange(0, 100);
  progress_->setValue(0);
  progress_->setTextVisible(false);

  for (QLabel* label : {label2_, label1_}) {
    label->setTextFormat(Qt::PlainText);
    // The status labels let the mouse through to the window.
    label->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  }

  QWidget* const order[] = {button1_, check1_, check2_, check3_, button5_,
                            button2_, button3_, button6_, grid_};
  for (QWidget* w : order) w->setFocusPolicy(Qt::StrongFocus);
  for (size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);

  connect(button1_, &QPushButton::clicked, this, [this] { RunJob(StartJob::kQ852); });
  connect(button6_, &QPushButton::clicked, this, [this] { RunJob(StartJob::kQ437); });
  connect(button2_, &QPushButton::clicked, this, [this] { RunJob(StartJob::kR852); });
  connect(button3_, &QPushButton::clicked, this, [this] { RunJob(StartJob::kR437); });
  connect(button5_, &QPushButton::clicked, this, [this] {
    Guarded([this] { PROVJERI(*this, cp::CodePage::k852); });
  });
  connect(labelu_, &ClickLabel::clicked, this, [this] { Guarded([this] { POKAZI(this, *this); }); });

  // The window starts in the grid view; nothing is dispatched here.
  progress_->hide();
  label2_->hide();
  label1_->hide();

  // The Delete key, whichever control has the focus.
  qApp->installEventFilter(this);
  g_form = this;
}

MainWindow::~MainWindow() {
  qApp->removeEventFilter(this);
  if (g_form == this) g_form = nullptr;
}

void MainWindow::Centre() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect whole = screen->geometry();
  // Integer division rounds towards zero, also for a screen smaller than the window.
  move((whole.width() - kFormWidth) / 2, (whole.height() - kFormHeight) / 2);
}

void MainWindow::FocusFirstControl() { button1_->setFocus(Qt::OtherFocusReason); }

void MainWindow::RunJob(StartJob job) {
  Guarded([&] {
    switch (job) {
      case StartJob::kQ852: RADI(*this, cp::CodePage::k852); break;
      case StartJob::kQ437: RADI(*this, cp::CodePage::k437); break;
      case StartJob::kR852: SVEREINDEKSIRAJ(*this, cp::CodePage::k852); break;
      case StartJob::kR437: SVEREINDEKSIRAJ(*this, cp::CodePage::k437); break;
      case StartJob::kNone: break;
    }
  });
}

int MainWindow::RowCount() { return model_->rowCount(); }

FileRow MainWindow::GetRow(int n) {
  if (n < 1 || n > RowCount()) return {};
  return model_->Row(n - 1);
}

void MainWindow::SetRow(int n, const FileRow& row) {
  if (n < 1 || n > RowCount()) return;
  model_->SetRow(n - 1, row);
  RefreshGrid();
}

std::vector<int> MainWindow::SelectedRows() {
  std::vector<int> rows;
  for (const QModelIndex& index : grid_->selectionModel()->selectedRows()) {
    rows.push_back(index.row() + 1);
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

bool MainWindow::OptionOn(Option option) {
  switch (option) {
    case Option::kPack: return check1_->isChecked();
    case Option::kReindex: return check2_->isChecked();
    case Option::kMemoOnly: return check3_->isChecked();
  }
  return false;
}

void MainWindow::SetLabel1(std::string_view text) { label1_->setText(Text(text)); }
void MainWindow::SetLabel2(std::string_view text) { label2_->setText(Text(text)); }

void MainWindow::SetProgress(int percent) {
  if (percent != progress_->value()) progress_->setValue(percent);
}

void MainWindow::SetTitle(std::string_view title) { setWindowTitle(Text(title)); }

void MainWindow::SetJobControlsEnabled(bool on, bool with_memo_option) {
  std::vector<QWidget*> controls{button1_, button2_, button3_, button5_, button6_, check1_, check2_};
  if (with_memo_option) controls.push_back(check3_);
  if (!on && !IsBusy()) {
    // A control that is disabled or hidden while it has the focus hands it on
    // down the chain: to "Samo memo polja", the one option a job may leave
    // enabled, where the next Space would tick it, or to the grid, which takes
    // it by making a row current and so selects it. The focus waits on the
    // window itself instead, which a reactivation gives back to it as well.
    QWidget* focused = focusWidget();
    focus_before_busy_ = focused != nullptr && focused != this && isAncestorOf(focused) ? focused : nullptr;
    focus_to_restore_ = true;
    setFocus(Qt::OtherFocusReason);
  }
  for (QWidget* w : controls) w->setEnabled(on);
  button1_enabled_ = on;
  if (on) RestoreFocus();
}

void MainWindow::RestoreFocus() {
  if (!focus_to_restore_ || IsBusy()) return;
  QWidget* target = focus_before_busy_.data();
  // The grid comes back with the grid view, after the controls.
  if (target != nullptr && target->isHidden()) return;
  focus_to_restore_ = false;
  focus_before_busy_ = nullptr;
  // Whatever the user did with the focus meanwhile (a Tab while the job ran),
  // it goes back where it was when the job began.
  if (target != nullptr && target->isEnabled()) {
    target->setFocus(Qt::OtherFocusReason);
  } else if (focusWidget() == this) {
    clearFocus();
  }
}

bool MainWindow::IsBusy() { return !button1_enabled_; }

void MainWindow::ShowControl(QWidget* control) {
  // A control's own hidden state decides: the children of a window that is
  // never shown are never "visible".
  if (!control->isHidden()) return;
  control->show();
  ProcessMessages();
}

void MainWindow::ShowProgressView() {
  grid_->hide();
  // The place the grid leaves is the window's to paint; a grid whose redraw
  // is suspended already (a long row deletion) would leave its last picture.
  update(grid_->geometry());
  SuspendGridRedraw();
  ShowControl(progress_);
  ShowControl(label2_);
  ShowControl(label1_);
}

void MainWindow::ShowGridView() {
  progress_->hide();
  label2_->hide();
  label1_->hide();
  ShowControl(grid_);
  ResumeGridRedraw();
  RestoreFocus();
}

bool MainWindow::Hidden() { return hidden_; }

std::optional<int> MainWindow::Msgt(int seconds, std::string_view text, std::string_view title,
                                    std::string_view kind) {
  return notices_.Msgt(seconds, text, title, kind);
}
bool MainWindow::AskYesNo(std::string_view text) { return notices_.AskYesNo(text); }
void MainWindow::ShowInfo(std::string_view text) { notices_.ShowInfo(text); }
void MainWindow::ShowStop(std::string_view text) { notices_.ShowStop(text); }
void MainWindow::StartProgram(std::string_view program, std::string_view parameter) {
  notices_.StartProgram(program, parameter);
}
void MainWindow::ProcessMessages() { notices_.ProcessMessages(); }

void MainWindow::DeleteRow(int n) {
  if (n < 1 || n > RowCount()) return;
  model_->RemoveRow(n - 1);
  RefreshGrid();
}

void MainWindow::SuspendGridRedraw() { grid_->setUpdatesEnabled(false); }

void MainWindow::ResumeGridRedraw() { grid_->setUpdatesEnabled(true); }

void MainWindow::RefreshGrid() {
  // Colours follow positions in the model itself; a repaint shows them.
  grid_->viewport()->update();
}

void MainWindow::Release() { RequestExit(); }

void MainWindow::closeEvent(QCloseEvent* event) {
  // The window stays until the process ends; a close that the conversion
  // defers ends the process once the table in hand is finished.
  event->ignore();
  Guarded([this] { Release(); });
}

void MainWindow::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  // A move over a control belongs to the control, even when the control hands
  // it on (the check boxes track the pointer for their hover look and then pass
  // the move up). childAt() skips hidden controls and the status labels, the
  // ones that let the mouse through to the window.
  if (childAt(at) == nullptr) Guarded([&] { LABCLICK(this, *this, at.y(), at.x()); });
  QWidget::mouseMoveEvent(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (DeleteKeyApplies(this, key)) {
      Guarded([this] { BRISIREDOVE(*this, *this); });
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- the run

MainWindow* Form() { return g_form; }

void KRAJ() { CloseAllTables(); }

void IZLAZ() {
  if (g_form) {
    g_form->Release();
  } else {
    RequestExit();
  }
}

void RunReleaseHandlers() {
  if (g_form) {
    KRAJ();
    qApp->removeEventFilter(g_form);
  }
}

void RunMainWindow(StartJob job, bool hide) {
  PUNI(hide);
  // The window takes copies; AROWS stays as first built.
  auto* form = new MainWindow(AROWS, hide);
  form->Centre();
  if (job != StartJob::kNone) {
    if (!hide) form->show();
    DispatchPendingMessages();
    form->RunJob(job);
    IZLAZ();
  }
  form->show();
  form->FocusFirstControl();
  QApplication::exec();
  // Nothing quits the loop; should it end all the same, the window is released.
  IZLAZ();
}

}  // namespace kv
