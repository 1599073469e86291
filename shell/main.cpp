// korvalt: the program.
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include <QApplication>
#include <QFont>

#include "engine/exit_control.h"
#include "engine/notices.h"
#include "platform/base/open_files.h"
#include "shell/application.h"
#include "shell/command_line.h"
#include "shell/error_report.h"
#include "shell/main_window.h"
#include "shell/msgt.h"
#include "shell/startup.h"

namespace {

// What a run that would open the window says when there is nowhere to show it.
const char kNoDisplay[] =
    "korvalt: the window needs a display (DISPLAY or WAYLAND_DISPLAY) and none can be opened; "
    "unattended runs: korvalt /Q437, /Q852, /R437 or /R852, optionally with /HIDE\n";

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> given(argv, argv + argc);
  const std::vector<std::string> words = kv::CommandWords(given);

  kv::Application app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");  // Qt applied the desktop's locale; the engine's numbers never read it anyway
  QApplication::setQuitOnLastWindowClosed(false);
  QFont::insertSubstitution("Arial", "Liberation Sans");
  kv::SetBoxesShowable(app.Showable());

  static kv::QtNotices notices;
  kv::SetNotices(&notices);
  kv::SetExitHandler(kv::RunReleaseHandlers);
  // A commit behind the window that failed before a close is reported as the
  // job would have reported it.
  kv::SetFinishFailureReport([](std::exception_ptr e) { kv::Guarded([&] { std::rethrow_exception(e); }); });
  // Many tables are worked on at once; each holds a few files open.
  kv::base::RaiseOpenFileLimit();

  // Interactive work with nowhere to show the window could only wait for ever.
  if (!app.Showable() && kv::IsBlankArgument(words[0]) && kv::IsBlankArgument(words[1])) {
    std::fputs(kNoDisplay, stderr);
    kv::EndProcess();
  }
  kv::Guarded([&] { kv::MAIN(kv::ArgumentBytes(words[0]), kv::ArgumentBytes(words[1])); });
  kv::EndProcess();
}
