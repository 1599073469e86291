#include "platform/testing/locale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

namespace kv::testing {

namespace {

#ifdef _WIN32

// Windows names its locales its own way: the Croatian one is tried under the
// names its C runtimes know.
bool Load(const std::string& name) {
  if (name == kDecimalCommaLocale) {
    for (const char* w : {"hr-HR", "Croatian_Croatia.1250", "Croatian"}) {
      if (std::setlocale(LC_ALL, w) != nullptr) return true;
    }
    return false;
  }
  return std::setlocale(LC_ALL, name.c_str()) != nullptr;
}

#else

// The system's locale of that name, else the one the build made. glibc reads
// LOCPATH at every setlocale call; it is set only for that call.
bool Load(const std::string& name) {
  if (std::setlocale(LC_ALL, name.c_str()) != nullptr) return true;
  const std::string dir = KORVALT_TEST_LOCALE_DIR;
  if (dir.empty()) return false;
  const char* old = std::getenv("LOCPATH");
  const std::string saved = old ? old : "";
  setenv("LOCPATH", dir.c_str(), 1);
  const bool ok = std::setlocale(LC_ALL, name.c_str()) != nullptr;
  if (old) {
    setenv("LOCPATH", saved.c_str(), 1);
  } else {
    unsetenv("LOCPATH");
  }
  return ok;
}

#endif

}  // namespace

ScopedLocale::ScopedLocale(const char* name) {
  const char* now = std::setlocale(LC_ALL, nullptr);
  previous_ = now ? now : "C";
  active_ = Load(name);
  // A locale of that name without the decimal comma would test nothing.
  if (active_ && std::strcmp(name, "C") != 0 && std::strcmp(std::localeconv()->decimal_point, ",") != 0) {
    Load(previous_);
    active_ = false;
  }
}

ScopedLocale::~ScopedLocale() {
  if (active_) Load(previous_);
}

void InEachLocale(const std::function<void()>& body) {
  for (const char* name : {"C", kDecimalCommaLocale}) {
    ScopedLocale locale(name);
    if (!locale.active()) {
      if (std::getenv("KORVALT_REQUIRE_LOCALE")) {
        ADD_FAILURE() << "the locale " << name << " cannot be loaded";
      } else {
        std::printf("note: the locale %s cannot be loaded; its cases did not run\n", name);
      }
      continue;
    }
    SCOPED_TRACE(std::string("locale ") + name);
    body();
  }
}

}  // namespace kv::testing
