// The report of a runtime error that no job catches, and the guard every
// handler of the shell runs in: nothing may propagate through Qt's event
// dispatch.
//
// The report appends the error, the chain of calls and the time to
// "ErrorLog.htm" in the program's folder, shows it in a stop box titled
// "Program Error", closes the tables of all work areas and ends the process
// with exit code 0, without running the window's release handler.
#pragma once

#include <exception>
#include <string>

#include "platform/xbase/core/error.h"

namespace kv {

// The error as one line of text (UTF-8).
std::string DescribeError(const xb::Error& error);

// The chain of calls that led here, one frame a line ("Called from " and the
// function's readable name, with its file and line where the build has them).
std::string CallChain();

// Appends one report to "ErrorLog.htm" in `folder`; creates the file when
// missing; a read-only file is left as it is. Returns whether it was written.
bool AppendErrorLog(const std::string& folder, const std::string& error_text,
                    const std::string& chain);

[[noreturn]] void ReportUncaughtError(const std::string& error_text);

// Runs `handler`; whatever it throws goes to the error report.
template <class F>
void Guarded(F&& handler) {
  try {
    handler();
  } catch (const xb::Error& e) {
    ReportUncaughtError(DescribeError(e));
  } catch (const std::exception& e) {
    ReportUncaughtError(e.what());
  } catch (...) {
    ReportUncaughtError("Unknown error");
  }
}

}  // namespace kv
