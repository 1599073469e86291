// The local time of day as the jobs read it for their elapsed times.
#pragma once

#include <functional>
#include <string>

namespace kv {

// Seconds since local midnight, 0 .. 86399.
int SecondsOfDay();
// Replaces the clock (base::SetClockForTesting) by one at today's date whose
// time of day `clock` gives, in seconds; an empty function restores the real one.
void SetClockForTesting(std::function<int()> clock);

// now - start as "hh:mm:ss"; when now is earlier than start a day is added first.
std::string ElapsedText(int start, int now);

}  // namespace kv
