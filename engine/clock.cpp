#include "engine/clock.h"

#include <ctime>

#include "platform/base/number_text.h"

namespace kv {

namespace {
std::function<int()>& Override() {
  static std::function<int()> clock;
  return clock;
}
}  // namespace

int SecondsOfDay() {
  if (Override()) return Override()();
  const time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
}

void SetClockForTesting(std::function<int()> clock) { Override() = std::move(clock); }

std::string ElapsedText(int start, int now) {
  int d = now - start;
  if (d < 0) d += 24 * 3600;
  return base::ZeroPadded((d / 3600) % 100, 2) + ":" + base::ZeroPadded(d / 60 % 60, 2) + ":" +
         base::ZeroPadded(d % 60, 2);
}

}  // namespace kv
