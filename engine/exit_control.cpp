#include "engine/exit_control.h"

#include <cstdio>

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

void RunBeforeEnd() {
  std::function<void()> finish = std::move(BeforeEnd());
  BeforeEnd() = nullptr;
  if (!finish) return;
  try {
    finish();
  } catch (...) {
    // Ending anyway.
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
  if (--g_depth == 0 && g_pending) {
    g_pending = false;
    ReleaseAndEnd();
  }
}

}  // namespace kv
