// The application object, made before anything else of the shell exists.
//
// Two things are settled here, both before Qt sees the process:
//  - the window system. A display that is named but cannot be opened (nothing
//    listens on DISPLAY, no compositor on WAYLAND_DISPLAY, a platform plugin
//    that is missing) must not end the program: it then runs as on a machine
//    without any display, on the offscreen platform, where nobody can answer a
//    box. Qt's lines about the displays it could not open are not shown: the
//    program's own line, where it has one, is all a run without a display says;
//  - the command line. It is the program's alone: Qt gets none of it, so words
//    such as -platform, -reverse or -style are arguments like any other.
#pragma once

#include <string>

#include <QApplication>

namespace kv {

// The Qt platforms to try in turn, as QT_QPA_PLATFORM lists them ("a;b"), from
// the environment's values (null or empty when unset): QT_QPA_PLATFORM as
// given, else the display's platform (WAYLAND_DISPLAY: wayland, DISPLAY: xcb,
// both: wayland first); offscreen last, for when none of them opens. Wayland is
// not tried when its socket has nowhere to be found (a WAYLAND_DISPLAY that is
// not a path, and no XDG_RUNTIME_DIR that is one).
std::string PlatformsToTry(const char* qt_qpa_platform, const char* wayland_display, const char* display,
                           const char* xdg_runtime_dir);

class Application {
 public:
  // argv is the process's own, and Qt is given no word of it, not even the
  // program name: an application without a name leaves a box that has no
  // title with an empty title, where the window system would show the name.
  Application(int argc, char** argv);
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Whether a window or a box can reach anybody: not on a platform that shows
  // nothing (offscreen, where the program falls back, or minimal), whether the
  // program fell back there or was sent there.
  bool Showable() const { return showable_; }

 private:
  const bool platform_chosen_;  // first: Qt must find the choice in place
  int argc_ = 1;
  char name_[1] = {'\0'};
  char* argv_[2] = {name_, nullptr};
  QApplication app_;
  bool showable_ = false;
};

}  // namespace kv
