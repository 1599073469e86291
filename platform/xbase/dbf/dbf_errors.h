// The failures of the table engine, each with its own subcode and Croatian text.
//
// Every failure leaves the engine as a kv::xb::Error of the "DBFNTX" subsystem.
// Failures while opening carry no operation and no argument list, and name the
// full path of the file that failed (the memo file's own path when it is the
// memo that failed), as the error log expects of the engine's own failures.
#pragma once

#include <string>

#include "platform/xbase/core/error.h"

namespace kv::xb::dbf {

inline constexpr const char* kSubsystem = "DBFNTX";

enum class Fault {
  kNotFound,      // no such file
  kInUse,         // another open holds the exclusive lock
  kReadOnly,      // no owner write permission
  kNotRegular,    // a folder, FIFO, device ... named like a table
  kOpenFailed,    // any other failure of the open call
  kNotTable,      // bad version byte, header or field descriptors
  kTruncated,     // shorter than its header and records need
  kUncounted,     // whole records lie beyond the header's record count
  kMemoMissing,   // the table has memo fields and no memo file was found
  kMemoDamaged,   // a memo header or block that cannot be right
  kRead,
  kWrite,
  kCreate,        // a file the pack builds beside the table
  kTooLarge,      // a file would outgrow what its format can address
  kDataType,      // a value of the wrong type for the field
  kDataWidth,     // a number that does not fit its field
  kNoRecord,      // a write at the end-of-file position
  kClosed,        // the table was closed
  kCommitDamaged, // a record of an interrupted rewrite that cannot be read
};

int SubCode(Fault fault);
int GenCode(Fault fault);
// The Croatian description, as code page 852 bytes.
std::string Description(Fault fault);

Error MakeError(Fault fault, const std::string& path, int os_code = 0);
[[noreturn]] void Raise(Fault fault, const std::string& path, int os_code = 0);

}  // namespace kv::xb::dbf
