#include "shell/application.h"

#include <cstdlib>

namespace kv {

namespace {

bool Given(const char* value) { return value != nullptr && *value != '\0'; }

// Tells Qt what to try, before the application object exists.
bool ChoosePlatform() {
#ifdef _WIN32
  // Windows always has its desktop: the system's own windows, unless a platform is named.
  const char* named = std::getenv("QT_QPA_PLATFORM");
  const std::string platforms = Given(named) ? std::string(named) + ";offscreen" : "windows;offscreen";
#else
  const std::string platforms =
      PlatformsToTry(std::getenv("QT_QPA_PLATFORM"), std::getenv("WAYLAND_DISPLAY"), std::getenv("DISPLAY"));
#endif
  qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(platforms));
  return true;
}

}  // namespace

std::string PlatformsToTry(const char* qt_qpa_platform, const char* wayland_display, const char* display) {
  std::string platforms;
  if (Given(qt_qpa_platform)) {
    platforms = qt_qpa_platform;
  } else {
    if (Given(wayland_display)) platforms = "wayland";
    if (Given(display)) platforms += platforms.empty() ? "xcb" : ";xcb";
  }
  return platforms.empty() ? "offscreen" : platforms + ";offscreen";
}

Application::Application(int, char**) : platform_chosen_(ChoosePlatform()), app_(argc_, argv_) {
  const QString platform = QGuiApplication::platformName();
  showable_ = platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

}  // namespace kv
