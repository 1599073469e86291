#include "shell/application.h"

#include <cstdlib>

namespace kv {

namespace {

bool Given(const char* value) { return value != nullptr && *value != '\0'; }

QtMessageHandler g_handler_before = nullptr;

// Qt's account of each display it tried in vain ("could not connect to
// display", "Could not load the Qt platform plugin ...") reads as a failure,
// while the program goes on and does its work: the tries say nothing.
void Silent(QtMsgType, const QMessageLogContext&, const QString&) {}

// Tells Qt what to try, before the application object exists, and keeps Qt
// quiet while it tries.
bool ChoosePlatform() {
#ifdef _WIN32
  // Windows always has its desktop: the system's own windows, unless a platform is named.
  const char* named = std::getenv("QT_QPA_PLATFORM");
  const std::string platforms = Given(named) ? std::string(named) + ";offscreen" : "windows;offscreen";
#else
  const std::string platforms = PlatformsToTry(std::getenv("QT_QPA_PLATFORM"), std::getenv("WAYLAND_DISPLAY"),
                                               std::getenv("DISPLAY"), std::getenv("XDG_RUNTIME_DIR"));
#endif
  qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(platforms));
  g_handler_before = qInstallMessageHandler(Silent);
  return true;
}

}  // namespace

std::string PlatformsToTry(const char* qt_qpa_platform, const char* wayland_display, const char* display,
                           const char* xdg_runtime_dir) {
  std::string platforms;
  if (Given(qt_qpa_platform)) {
    platforms = qt_qpa_platform;
  } else {
    // A socket named by WAYLAND_DISPLAY is looked for in XDG_RUNTIME_DIR unless
    // it is a path of its own; without a place to look the Wayland library
    // would say so on standard error, out of reach of Qt's messages, and fail.
    const bool wayland_findable =
        Given(wayland_display) && (*wayland_display == '/' || (Given(xdg_runtime_dir) && *xdg_runtime_dir == '/'));
    if (wayland_findable) platforms = "wayland";
    if (Given(display)) platforms += platforms.empty() ? "xcb" : ";xcb";
  }
  return platforms.empty() ? "offscreen" : platforms + ";offscreen";
}

Application::Application(int, char**) : platform_chosen_(ChoosePlatform()), app_(argc_, argv_) {
  qInstallMessageHandler(g_handler_before);
  const QString platform = QGuiApplication::platformName();
  showable_ = platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

}  // namespace kv
