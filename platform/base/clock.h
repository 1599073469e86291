// The local date and time as the program reads them: for the date of last
// change in a table's header, DATE(), the log lines and the jobs' elapsed
// times. The system's clock, unless a test has put its own in its place.
#pragma once

#include <ctime>
#include <functional>

namespace kv::base {

// The local broken-down time now (tm_year from 1900, tm_mon from 0).
std::tm LocalNow();

// Replaces the clock for tests; an empty function restores the system's.
void SetClockForTesting(std::function<std::tm()> clock);

// A broken-down local time for a test clock (month 1 to 12).
std::tm MakeLocalTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

}  // namespace kv::base
