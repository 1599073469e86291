#include "shell/application.h"

#include <cstdlib>

namespace kv {

namespace {

bool Given(const char* value) { return value != nullptr && *value != '\0'; }

// Reads the environment, and tells Qt what to try, before the application
// object exists.
std::string RequestPlatforms() {
  const PlatformChoice choice =
      ChoosePlatforms(std::getenv("QT_QPA_PLATFORM"), std::getenv("WAYLAND_DISPLAY"), std::getenv("DISPLAY"));
  qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(choice.to_try));
  return choice.requested;
}

}  // namespace

PlatformChoice ChoosePlatforms(const char* qt_qpa_platform, const char* wayland_display, const char* display) {
  PlatformChoice choice;
  if (Given(qt_qpa_platform)) {
    choice.requested = qt_qpa_platform;
  } else {
    if (Given(wayland_display)) choice.requested = "wayland";
    if (Given(display)) choice.requested += choice.requested.empty() ? "xcb" : ";xcb";
  }
  choice.to_try = choice.requested.empty() ? "offscreen" : choice.requested + ";offscreen";
  return choice;
}

bool ListsPlatform(const std::string& list, const std::string& platform) {
  size_t at = 0;
  while (at <= list.size()) {
    size_t end = list.find(';', at);
    if (end == std::string::npos) end = list.size();
    // An entry may carry the plugin's options behind a colon ("xcb:opt=1").
    const std::string entry = list.substr(at, end - at);
    if (entry.substr(0, entry.find(':')) == platform) return true;
    at = end + 1;
  }
  return false;
}

Application::Application(int, char**) : requested_(RequestPlatforms()), app_(argc_, argv_) {
  showable_ = ListsPlatform(requested_, QGuiApplication::platformName().toStdString());
}

}  // namespace kv
