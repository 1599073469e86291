// Runs a test body in the "C" locale and again in a decimal-comma one
// (hr_HR.UTF-8), the whole process switched, so that number text that followed
// the locale would show in the second run.
#pragma once

#include <functional>
#include <string>

namespace kv::testing {

inline constexpr char kDecimalCommaLocale[] = "hr_HR.UTF-8";

// Sets LC_ALL to `name` for the object's life, then restores the previous
// setting. The system's locales are tried first, then the one the build made;
// on Windows the decimal-comma locale is its own Croatian one.
class ScopedLocale {
 public:
  explicit ScopedLocale(const char* name);
  ~ScopedLocale();
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;
  bool active() const { return active_; }

 private:
  std::string previous_;
  bool active_ = false;
};

// `body` under "C", then under the decimal-comma locale, each with the
// locale's name traced. A missing decimal-comma locale is a failure when
// KORVALT_REQUIRE_LOCALE is set (as scripts/test.sh sets it), else a note.
void InEachLocale(const std::function<void()>& body);

}  // namespace kv::testing
