/*
 * Gives the local time of day in seconds since midnight, lets tests replace it with their own
 * seconds while keeping today's date, and formats the span between two readings as hh:mm:ss.
 */
#include "engine/clock.h"

#include "platform/base/clock.h"
#include "platform/base/number_text.h"
#include "platform/base/os_process.h"

namespace kv {

int SecondsOfDay() {
  const std::tm tm = base::LocalNow();
  return tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
}

void SetClockForTesting(std::function<int()> clock) {
  if (!clock) {
    base::SetClockForTesting({});
    return;
  }
  // Today's date, at the time of day the test gives.
  const std::tm today = base::os::LocalTime(std::time(nullptr));
  base::SetClockForTesting([today, clock = std::move(clock)] {
    std::tm t = today;
    const int s = clock();
    t.tm_hour = s / 3600 % 24;
    t.tm_min = s / 60 % 60;
    t.tm_sec = s % 60;
    return t;
  });
}

std::string ElapsedText(int start, int now) {
  int d = now - start;
  // A negative span means midnight passed: 86390 (23:59:50) to 10 (00:00:10) gives -86380, plus
  // 86400 is 20, shown as "00:00:20".
  if (d < 0) d += 24 * 3600;
  return base::ZeroPadded((d / 3600) % 100, 2) + ":" + base::ZeroPadded(d / 60 % 60, 2) + ":" +
         base::ZeroPadded(d % 60, 2);
}

}  // namespace kv
