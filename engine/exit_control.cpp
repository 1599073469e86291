#include "engine/exit_control.h"

#include <cstdio>
#include <exception>

#include "platform/base/os_process.h"
#include "platform/xbase/workarea.h"

namespace kv {

namespace {

std::function<void()>& Handler() {
  static std::function<void()> handler;
  return handler;
}

std::function<void()>& BeforeEnd() {
  static std::function<void()> finish;
  return finish;
}

std::function<void(std::exception_ptr)>& FinishFailureReport() {
  static std::function<void(std::exception_ptr)> report;
  return report;
}

void RunBeforeEnd() {
  std::function<void()> finish = std::move(BeforeEnd());
  BeforeEnd() = nullptr;
  if (!finish) return;
  std::exception_ptr failed;
  try {
    finish();
  } catch (...) {
    failed = std::current_exception();
  }
  if (failed && FinishFailureReport()) {
    try {
      FinishFailureReport()(failed);
    } catch (...) {
      // Ending anyway.
    }
  }
}

bool g_pending = false;
int g_depth = 0;

[[noreturn]] void ReleaseAndEnd() {
  RunBeforeEnd();
  if (Handler()) {
    try {
      Handler()();
    } catch (...) {
      // The release is ending the process anyway.
    }
  }
  EndProcess();
}

}  // namespace

void SetExitHandler(std::function<void()> handler) { Handler() = std::move(handler); }

void SetBeforeEnd(std::function<void()> finish) { BeforeEnd() = std::move(finish); }

void SetFinishFailureReport(std::function<void(std::exception_ptr)> report) {
  FinishFailureReport() = std::move(report);
}

void RequestExit() {
  if (g_depth > 0) {
    g_pending = true;
    return;
  }
  ReleaseAndEnd();
}

bool ExitPending() { return g_pending; }

void CloseAllTables() { xb::CloseAll(); }

void EndProcess() {
  RunBeforeEnd();
  try {
    CloseAllTables();
  } catch (...) {
  }
  std::fflush(nullptr);
  base::os::ExitNow(0);
}

TableInHand::TableInHand() { ++g_depth; }

TableInHand::~TableInHand() {
  // Left by a failure: the failure is reported, not passed over by the close.
  if (--g_depth == 0 && g_pending && std::uncaught_exceptions() == 0) {
    g_pending = false;
    ReleaseAndEnd();
  }
}

}  // namespace kv
