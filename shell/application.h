// The application object, made before anything else of the shell exists.
//
// Two things are settled here, both before Qt sees the process:
//  - the window system. A display that is named but cannot be opened (nothing
//    listens on DISPLAY, no compositor on WAYLAND_DISPLAY, a platform plugin
//    that is missing) must not end the program: it then runs as on a machine
//    without any display, on the offscreen platform, where nobody can answer a
//    box;
//  - the command line. It is the program's alone: Qt gets none of it, so words
//    such as -platform, -reverse or -style are arguments like any other.
#pragma once

#include <string>

#include <QApplication>

namespace kv {

// The Qt platforms for a run, from the environment's values (null or empty
// when unset).
struct PlatformChoice {
  // What the user or the display asks for, as QT_QPA_PLATFORM lists platforms
  // ("a;b"): QT_QPA_PLATFORM as given, else the display's platform
  // (WAYLAND_DISPLAY: wayland, DISPLAY: xcb, both: wayland first); empty when
  // there is no display at all.
  std::string requested;
  // The same with offscreen last, for when none of them opens.
  std::string to_try;
};
PlatformChoice ChoosePlatforms(const char* qt_qpa_platform, const char* wayland_display, const char* display);

// Whether `platform` (a Qt platform name) is one of the list's.
bool ListsPlatform(const std::string& list, const std::string& platform);

class Application {
 public:
  // argv is the process's own, and Qt is given no word of it, not even the
  // program name: an application without a name leaves a box that has no
  // title with an empty title, where the window system would show the name.
  Application(int argc, char** argv);
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Whether the platform in use is one the user or the display asked for. When
  // it is not (the display could not be opened, or there was none), no window
  // or box can reach anybody.
  bool Showable() const { return showable_; }

 private:
  const std::string requested_;  // set first: it chooses the platform Qt opens
  int argc_ = 1;
  char name_[1] = {'\0'};
  char* argv_[2] = {name_, nullptr};
  QApplication app_;
  bool showable_ = false;
};

}  // namespace kv
