// DOW, CDOW, CMONTH and TIME. The names of days and months are the runtime's
// Croatian ones, in code page 852 like its other messages.
#include <cstdio>
#include <ctime>
#include <string>

#include "platform/base/clock.h"
#include "platform/base/number_text.h"
#include "platform/xbase/core/error.h"
#include "platform/xbase/expr/expr_call.h"

namespace kv::xb::expr {

namespace {

constexpr const char* kDays[] = {"Nedjelja", "Ponedjeljak", "Utorak", "Srijeda", "Četvrtak", "Petak", "Subota"};
constexpr const char* kMonths[] = {"Siječanj", "Veljača", "Ožujak",   "Travanj", "Svibanj",  "Lipanj",
                                   "Srpanj",   "Kolovoz", "Rujan",    "Listopad", "Studeni", "Prosinac"};

// 1 for Sunday to 7 for Saturday; 0 for the empty date. Julian day 0 was a Monday.
int DayNumber(Date d) { return d.empty() ? 0 : static_cast<int>((d.julian() + 1) % 7) + 1; }

}  // namespace

Value DayOfWeek(const Call& c) { return NumberOf(DayNumber(c.DateArg(0)), 0); }

Value DayName(const Call& c) {
  const int day = DayNumber(c.DateArg(0));
  return Text(day == 0 ? std::string() : Msg852(kDays[day - 1]));
}

Value MonthName(const Call& c) {
  int year, month, day;
  c.DateArg(0).ToYmd(year, month, day);
  return Text(month == 0 ? std::string() : Msg852(kMonths[month - 1]));
}

Value TimeOfDay() {
  const std::tm local = base::LocalNow();
  return Text(base::ZeroPadded(local.tm_hour, 2) + ":" + base::ZeroPadded(local.tm_min, 2) + ":" +
              base::ZeroPadded(local.tm_sec, 2));
}

}  // namespace kv::xb::expr
