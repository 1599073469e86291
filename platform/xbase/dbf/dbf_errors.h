// The failures of the table engine (tables, memo files, index files, work
// areas): the catalogue of the "DBFNTX" subsystem.
//
// Each fault is one value of Fault, which is also its sub code, with one
// general code and one Croatian description. Every failure leaves the engine
// as a kv::xb::Error made here. Failures while opening carry no operation and
// no argument list, and name the full path of the file that failed (the memo
// file's own path when it is the memo that failed), as the error log expects
// of the engine's own failures. A failed read, write or create says its cause
// after the description ("...: nema mjesta na disku"), so that a full disk and
// a failing device read differently.
#pragma once

#include <string>

#include "platform/xbase/core/error.h"

namespace kv::xb::dbf {

inline constexpr const char* kSubsystem = "DBFNTX";

enum class Fault : int {
  kNotFound = 1001,       // no such file
  kInUse = 1002,          // another open holds the exclusive lock
  kReadOnly = 1003,       // no owner write permission
  kNotRegular = 1004,     // a folder, FIFO, device ... named like a table
  kOpenFailed = 1005,     // no owner read permission, or any other failure of the open call
  kNotTable = 1006,       // bad version byte, header or field descriptors
  kTruncated = 1007,      // shorter than its header and records need
  kMemoMissing = 1008,    // the table has memo fields and no memo file was found
  kMemoDamaged = 1009,    // a memo header or block that cannot be right
  kRead = 1010,           // a read, or a look at an open file, that failed
  kWrite = 1011,
  kCreate = 1012,         // a new file beside a table, or a sort's run file
  kUncounted = 1013,      // whole records lie beyond the header's record count
  kTooLarge = 1014,       // a file would outgrow what its format can address
  kOutOfMemory = 1015,
  kIndexDamaged = 1016,   // an index header or page that cannot be right
  kDataType = 1020,       // a value of the wrong type for the field
  kDataWidth = 1021,      // a number that does not fit its field
  kNoRecord = 1022,       // a write at the end-of-file position
  kClosed = 1023,         // the table was closed
  kCommitDamaged = 1024,  // a record of an interrupted rewrite that cannot be read
  kKeyType = 1025,
  kCommitNotOurs = 1026,  // a record of a rewrite that is not ours to act on
  kCommitUndone = 1027,   // an interrupted rewrite rolled back: its files changed since
  kCommitStuck = 1028,    // an interrupted rewrite that can neither be completed nor rolled back        // an index key of the wrong type, or none on the empty record
  kNoField = 1030,        // a field position the table does not have
  kBadArea = 1040,        // a work area number out of range
  kAreaNotInUse = 1041,   // no table in the work area
};

// Every fault, for those that walk the catalogue.
inline constexpr Fault kAllFaults[] = {
    Fault::kNotFound,     Fault::kInUse,        Fault::kReadOnly,   Fault::kNotRegular, Fault::kOpenFailed,
    Fault::kNotTable,     Fault::kTruncated,    Fault::kMemoMissing, Fault::kMemoDamaged, Fault::kRead,
    Fault::kWrite,        Fault::kCreate,       Fault::kUncounted,  Fault::kTooLarge,   Fault::kOutOfMemory,
    Fault::kIndexDamaged, Fault::kDataType,     Fault::kDataWidth,  Fault::kNoRecord,   Fault::kClosed,
    Fault::kCommitDamaged, Fault::kCommitNotOurs, Fault::kCommitUndone, Fault::kCommitStuck,
    Fault::kKeyType,     Fault::kNoField,    Fault::kBadArea,    Fault::kAreaNotInUse,
};

constexpr int SubCode(Fault fault) { return static_cast<int>(fault); }
int GenCode(Fault fault);
// The Croatian description, as code page 852 bytes, without a cause.
std::string Description(Fault fault);

// The error of `fault` naming `path` ("" for none). `os_code` is the errno of
// the failing call, 0 for none; for a read, write or create it adds its cause
// to the description.
Error MakeError(Fault fault, const std::string& path, int os_code = 0);
[[noreturn]] void Raise(Fault fault, const std::string& path, int os_code = 0);

}  // namespace kv::xb::dbf
