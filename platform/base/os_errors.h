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

}  // namespace kv::base::os
