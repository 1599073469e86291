// The errno values the layers above test for, where a system lacks one of them.
#pragma once

#include <cerrno>

namespace kv::base::os {

// Over the disk quota: EDQUOT on POSIX; on Windows (whose C runtime has no
// such errno) the value its backend gives ERROR_DISK_QUOTA_EXCEEDED.
#ifdef EDQUOT
inline constexpr int kQuotaExceeded = EDQUOT;
#else
inline constexpr int kQuotaExceeded = 1295;
#endif

// A file no longer what it was (a commit's record whose files changed):
// ESTALE on POSIX; a value of ours where the C runtime has none.
#ifdef ESTALE
inline constexpr int kStale = ESTALE;
#else
inline constexpr int kStale = 10070;
#endif

}  // namespace kv::base::os
