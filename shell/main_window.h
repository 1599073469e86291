// The main window "Form": the file grid, the job buttons, the options, the
// progress view, and JobWindow and GridOps on its controls.
#pragma once

#include <QPointer>
#include <QWidget>
#include <string_view>
#include <vector>

#include "engine/file_row.h"
#include "engine/job_window.h"
#include "shell/grid_ops.h"
#include "shell/msgt.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;

namespace kv {

class ClickLabel;
class FileListModel;
class ImageButton;

inline constexpr int kFormWidth = 620;   // outer size, as the centring reckons
inline constexpr int kFormHeight = 380;
inline constexpr int kClientWidth = 614;  // less a 3-pixel frame a side
inline constexpr int kClientHeight = 351;  // and a 23-pixel caption
inline const char kFormTitle[] = "Tresk: 16bit -> 32bit (V2.3)";

// What the window runs at its start: nothing (interactive) or a batch job.
enum class StartJob { kNone, kQ437, kQ852, kR437, kR852 };

class MainWindow : public QWidget, public JobWindow, public GridOps {
  Q_OBJECT
 public:
  // The rows are copied into the grid; `hidden` is the /HIDE flag of the run.
  MainWindow(const std::vector<FileRow>& rows, bool hidden);
  ~MainWindow() override;

  // Centres the window on the whole screen by its outer size.
  void Centre();
  // The keyboard focus to the first control in keyboard order, button1.
  void FocusFirstControl();
  // The job a button starts (or a batch run's start event).
  void RunJob(StartJob job);

  // JobWindow
  int RowCount() override;
  FileRow GetRow(int n) override;
  void SetRow(int n, const FileRow& row) override;
  std::vector<int> SelectedRows() override;
  bool OptionOn(Option option) override;
  void SetLabel1(std::string_view text) override;
  void SetLabel2(std::string_view text) override;
  void SetProgress(int percent) override;
  void SetTitle(std::string_view title) override;
  void SetJobControlsEnabled(bool on, bool with_memo_option) override;
  bool IsBusy() override;
  void ShowProgressView() override;
  void ShowGridView() override;
  bool Hidden() override;
  std::optional<int> Msgt(int seconds, std::string_view text, std::string_view title,
                          std::string_view kind) override;
  bool AskYesNo(std::string_view text) override;
  void ShowInfo(std::string_view text) override;
  void ShowStop(std::string_view text) override;
  void StartProgram(std::string_view program, std::string_view parameter) override;
  void ProcessMessages() override;

  // GridOps
  void DeleteRow(int n) override;
  void SuspendGridRedraw() override;
  void ResumeGridRedraw() override;
  void RefreshGrid() override;

  // Releasing the window ends the process (through the exit control, so a
  // table the conversion holds is finished first).
  void Release();

  QTableView* grid() const { return grid_; }
  FileListModel* model() const { return model_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Shows a hidden control and then dispatches the pending messages; a
  // visible one is left alone and nothing is dispatched.
  void ShowControl(QWidget* control);
  // Gives the focus back to the control that had it when the busy stretch
  // began, once the stretch is over and that control can be seen again.
  void RestoreFocus();

  QtNotices notices_;
  bool hidden_;
  bool button1_enabled_ = true;
  // The control that had the focus when the job controls were disabled; it
  // gets it back when they are enabled and the grid is in view again.
  QPointer<QWidget> focus_before_busy_;
  bool focus_to_restore_ = false;
  QLabel* label2_;
  ImageButton* button1_;
  QCheckBox* check1_;
  QCheckBox* check2_;
  QCheckBox* check3_;
  QPushButton* button5_;
  ImageButton* button2_;
  ImageButton* button3_;
  ImageButton* button6_;
  QTableView* grid_;
  FileListModel* model_;
  QLabel* label1_;
  ClickLabel* labelu_;
  QProgressBar* progress_;
};

// The window of the run, once defined; null before.
MainWindow* Form();

// Release handler of "Form": closes the tables of all work areas.
void KRAJ();
// Releases the main window, which ends the process.
void IZLAZ();

// What a release of the windows runs before the process ends: every window's
// release handler ("Form" runs KRAJ), then the Delete key's binding is removed.
// The shell installs it as the exit handler (engine/exit_control.h).
void RunReleaseHandlers();

// From the mode flags on: the file list, the window variant, its start and
// the message loop. Never returns on the batch paths.
void RunMainWindow(StartJob job, bool hide);

}  // namespace kv
