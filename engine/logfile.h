// The two log files in the program's folder, "Izlaz.log" and "kvterr.log".
//
// A log line is the local date "dd.mm.yy", a blank, the time "hh:mm:ss",
// " : ", then every item followed by a tab, then CR LF. Items are bytes and go
// to the file unchanged (callers convert their fixed words to Windows-1250).
// Each call opens the file, appends the whole line with one write and closes it
// again, so a line logged is on disk whatever happens to the program next.
// A log file is never emptied, rewritten or replaced; a file that cannot be
// opened for writing (missing folder, a folder of that name, a read-only file,
// also for root) loses the line without a word.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xbase/core/value.h"

namespace kv {

// The path of the file `name` in kv::fs::ProgramFolder() (read anew on every call).
std::string ProgramFilePath(std::string_view name);

// Appends one line to the file `name` in kv::fs::ProgramFolder(), creating the
// file when it is missing.
void LOGFILE(std::string_view name, const std::vector<std::string>& items);

// As LOGFILE, to a full path used unchanged. Nothing calls it.
void LOGFILE_PISI(const std::string& path, const std::vector<std::string>& items);

// Creates the file at `path` when it is missing and opens it for writing as
// LOGFILE does; the second argument is ignored. The file is closed again at
// once (nothing could ever use or close it otherwise). Nothing calls it.
void LOGFILE_OTVORI(const std::string& path, const xb::Value& ignored = xb::Value());

// The 20-byte time stamp "dd.mm.yy hh:mm:ss : " for a broken-down local time.
std::string LogTimeStamp(const std::tm& local);
// The whole line for a given local time, CR LF included.
std::string LogLine(const std::tm& local, const std::vector<std::string>& items);

// An error's argument list as one text for an error-log entry: each element's
// text followed by one blank; not a list (NIL included), or an empty list,
// gives "". Element texts:
//   number   a whole number from -999,999,999 to 999,999,999 without known
//            decimals: right-aligned in 10 ("         5", "        -5");
//            with known decimals d > 0: d digits after the point, the whole
//            right-aligned in 10 ("      5.00", "    -12.50");
//            other whole numbers below 10^15 in magnitude: all their digits
//            ("1000000000");
//            anything else (fractional without known decimals, larger, NaN,
//            infinite): the shortest text that reads back as the same number,
//            right-aligned in 10 ("       0.5", "     1e+20", "       inf");
//            a negative zero shows as zero.
//   logical  ".T." or ".F."
//   date     "dd.mm.yy"; the empty date "  .  .  "
//   text     the bytes unchanged (character and memo values)
//   NIL      "NIL"
//   list     "{...}" (nested lists are not opened)
// Never fails.
std::string VMAT(const xb::Value& v);

}  // namespace kv
