// The clock the tables read, fixed while the object lives: 9 July 2031 at
// 12:30, neither the golden files' date nor today's.
#pragma once

#include <string>

#include "platform/base/clock.h"

namespace kv::xb::testing {

class FixedClock {
 public:
  FixedClock() { base::SetClockForTesting([] { return base::MakeLocalTime(2031, 7, 9, 12, 30); }); }
  ~FixedClock() { base::SetClockForTesting({}); }
  FixedClock(const FixedClock&) = delete;
  FixedClock& operator=(const FixedClock&) = delete;
};

// Header bytes 1..3 for that date: years since 1900, month, day.
inline const std::string kClockDate = "\x83\x07\x09";

}  // namespace kv::xb::testing
