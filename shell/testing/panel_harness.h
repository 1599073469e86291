// A stand-in for the main window "Form" for the row deletion and the panel
// tests: a QWidget with a QTableWidget grid, implementing JobWindow and
// GridOps and recording what the handlers asked of it.
#pragma once

#include <QApplication>
#include <QColor>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/job_window.h"
#include "engine/testing/null_window.h"
#include "shell/grid_ops.h"

namespace kv::testing {

class HarnessWindow : public NullWindow, public GridOps {
 public:
  HarnessWindow() {
    form.setObjectName("Form");
    form.resize(614, 351);
    grid = new QTableWidget(0, 3, &form);
    grid->setObjectName("grid_1");
    grid->setGeometry(40, 20, 530, 200);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    button1 = new QPushButton("437 -> Latin2", &form);
    button1->setObjectName("button1");
    button1->setGeometry(40, 250, 150, 40);
    QObject::connect(button1, &QPushButton::clicked, [this] { ++button1_clicks; });
  }

  // Rows "1".."n".
  void Fill(int n) {
    grid->setRowCount(0);
    for (int i = 1; i <= n; ++i) {
      const int r = grid->rowCount();
      grid->insertRow(r);
      grid->setItem(r, 0, new QTableWidgetItem(QString::number(i)));
      grid->setItem(r, 1, new QTableWidgetItem(QString("/data/T%1.DBF").arg(i)));
      grid->setItem(r, 2, new QTableWidgetItem(QString()));
    }
    Recolour();
  }
  void Select(const std::vector<int>& positions) {
    grid->clearSelection();
    for (int p : positions) AddToSelection(p);
  }
  void AddToSelection(int position) {
    grid->selectionModel()->select(grid->model()->index(position - 1, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  std::vector<std::string> RbrTexts() const {
    std::vector<std::string> out;
    for (int r = 0; r < grid->rowCount(); ++r) out.push_back(grid->item(r, 0)->text().toStdString());
    return out;
  }
  QColor Background(int position) const { return grid->item(position - 1, 0)->background().color(); }
  static QColor ColourFor(int position) {
    return position % 2 == 0 ? QColor(222, 222, 222) : QColor(255, 255, 255);
  }

  // JobWindow
  int RowCount() override { return grid->rowCount(); }
  FileRow GetRow(int n) override {
    return {grid->item(n - 1, 0)->text().toStdString(), grid->item(n - 1, 1)->text().toStdString(),
            grid->item(n - 1, 2)->text().toStdString()};
  }
  void SetRow(int n, const FileRow& row) override {
    grid->item(n - 1, 0)->setText(QString::fromStdString(row.rbr));
    grid->item(n - 1, 1)->setText(QString::fromStdString(row.datoteka));
    grid->item(n - 1, 2)->setText(QString::fromStdString(row.status));
    Recolour();
  }
  std::vector<int> SelectedRows() override {
    std::set<int> rows;
    for (const QModelIndex& index : grid->selectionModel()->selectedIndexes()) rows.insert(index.row() + 1);
    return {rows.begin(), rows.end()};
  }
  bool OptionOn(Option) override { return false; }
  void SetLabel1(std::string_view text) override {
    label1 = text;
    Log("Label1 " + label1);
  }
  void SetProgress(int percent) override {
    progress_values.push_back(percent);
    Log("Progress " + std::to_string(percent));
  }
  void SetJobControlsEnabled(bool on, bool with_memo) override {
    busy = !on;
    Log(std::string("Enable ") + (on ? "1" : "0") + (with_memo ? "1" : "0"));
  }
  void ShowProgressView() override {
    SuspendGridRedraw();
    Log("ProgressView");
  }
  void ShowGridView() override {
    Log("GridView");
    redraw_suspended = false;
  }
  bool Hidden() override { return false; }
  bool AskYesNo(std::string_view text) override {
    questions.emplace_back(text);
    return answer_yes;
  }
  void ProcessMessages() override {
    ++dispatches;
    Log("Process");
    QCoreApplication::processEvents();
    if (on_dispatch) on_dispatch(dispatches);
  }

  // GridOps
  void DeleteRow(int n) override {
    if (!redraw_suspended) ++deletions_while_drawing;
    busy_at_deletion.push_back(busy);
    grid->removeRow(n - 1);
    Recolour();
    Log("Delete " + std::to_string(n));
  }
  void SuspendGridRedraw() override {
    redraw_suspended = true;
    Log("Suspend");
  }
  void ResumeGridRedraw() override {
    redraw_suspended = false;
    Log("Resume");
  }
  void RefreshGrid() override {
    Recolour();
    Log("Refresh");
  }

  int Count(const std::string& entry) const { return static_cast<int>(std::count(log.begin(), log.end(), entry)); }

  QWidget form;
  QTableWidget* grid = nullptr;
  QPushButton* button1 = nullptr;
  int button1_clicks = 0;
  bool answer_yes = true;
  bool redraw_suspended = false;
  int deletions_while_drawing = 0;
  int dispatches = 0;
  std::string label1;
  std::vector<std::string> questions;
  std::vector<int> progress_values;
  std::vector<bool> busy_at_deletion;
  std::vector<std::string> log;
  std::function<void(int dispatch)> on_dispatch;

 private:
  void Log(const std::string& entry) { log.push_back(entry); }
  void Recolour() {
    for (int r = 0; r < grid->rowCount(); ++r)
      for (int c = 0; c < 3; ++c)
        if (QTableWidgetItem* item = grid->item(r, c)) item->setBackground(ColourFor(r + 1));
  }
};

// A timed notice as the shell shows one: an unowned box, shown, waiting in an
// event loop of its own that only its button or its own timer ends. Returns 1
// for OK, 0 on time-out.
inline int ShowTimedNotice(int milliseconds, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok);
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  QEventLoop loop;
  QObject::connect(&box, &QMessageBox::buttonClicked, &loop, [&loop] { loop.exit(1); });
  QTimer timer;
  timer.setSingleShot(true);
  timer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
    box.hide();
    loop.exit(0);
  });
  box.show();
  timer.start(milliseconds);
  return loop.exec();
}

// The panel as the user sees it: the visible top-level widget named "Mali".
inline QWidget* VisiblePanel() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "Mali" && w->isVisible()) return w;
  return nullptr;
}
inline int PanelCount() {
  int n = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "Mali") ++n;
  return n;
}

}  // namespace kv::testing
