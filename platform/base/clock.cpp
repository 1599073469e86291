/*
 * Reads the local time from the system clock or from a test's replacement. The replacement lives
 * in one function-local static that SetClockForTesting sets and LocalNow checks on every call.
 */
#include "platform/base/clock.h"

#include <utility>

#include "platform/base/os_process.h"

namespace kv::base {

namespace {

std::function<std::tm()>& TestClock() {
  static std::function<std::tm()> clock;
  return clock;
}

}  // namespace

std::tm LocalNow() {
  if (TestClock()) return TestClock()();
  return os::LocalTime(std::time(nullptr));
}

void SetClockForTesting(std::function<std::tm()> clock) { TestClock() = std::move(clock); }

std::tm MakeLocalTime(int year, int month, int day, int hour, int minute, int second) {
  // Fields not set here, such as tm_wday and tm_isdst, stay zero.
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

}  // namespace kv::base
