// The check job: does every table open with each of its index files?
#pragma once

#include <string>

#include "engine/job_window.h"
#include "platform/codepage/codepage.h"

namespace kv {

// Tries every row's table with each index file (or alone when it has none) in
// the current code page; each failure is an entry in "kvterr.log". Ends with a
// box saying whether errors were found, then opens the error log when it exists.
void PROVJERI(JobWindow& window, cp::CodePage page);

}  // namespace kv
