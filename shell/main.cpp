// korvalt: the program.
#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

#include <QApplication>
#include <QFont>

#include "engine/exit_control.h"
#include "engine/notices.h"
#include "shell/command_line.h"
#include "shell/error_report.h"
#include "shell/main_window.h"
#include "shell/msgt.h"
#include "shell/startup.h"

namespace {

bool Set(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

}  // namespace

int main(int argc, char** argv) {
  // Qt takes its own options out of argv; the command line is read as given.
  const std::vector<std::string> given(argv, argv + argc);

  // Without any display nobody could see a box: run offscreen, and let every
  // box return at once as one that could not be shown.
  const bool no_display = !Set("DISPLAY") && !Set("WAYLAND_DISPLAY") && !Set("QT_QPA_PLATFORM");
  if (no_display) qputenv("QT_QPA_PLATFORM", "offscreen");

  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");  // Qt applied the desktop's locale; the engine's numbers never read it anyway
  QApplication::setQuitOnLastWindowClosed(false);
  QFont::insertSubstitution("Arial", "Liberation Sans");
  kv::SetBoxesShowable(!no_display);

  static kv::QtNotices notices;
  kv::SetNotices(&notices);
  kv::SetExitHandler(kv::RunReleaseHandlers);

  const std::vector<std::string> words = kv::CommandWords(given);
  kv::Guarded([&] { kv::MAIN(kv::ArgumentBytes(words[0]), kv::ArgumentBytes(words[1])); });
  kv::EndProcess();
}
