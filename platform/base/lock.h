// The exclusive lock every file of a table is held under while we work on it.
//
// On POSIX two locks on one open file description: a flock, which other copies
// of this program and most local programs take, and an open-file-description
// write lock over the whole file, which conflicts with the POSIX record locks
// (fcntl, lockf) that file servers, network clients and other xBase engines
// take. A file locked either way by anyone else is in use. On Windows the
// file's open without sharing is the lock (os_file.h).
#pragma once

#include <string>

namespace kv::base {

// Takes both locks without waiting. 0, or the errno of the failure
// (EWOULDBLOCK when another holder has either lock); on failure neither lock
// is kept.
int LockExclusive(int fd);

// Whether `path` (links followed) still names the file open at `fd`: same
// device and inode (volume serial and file index on Windows). A name replaced between an open and its lock names
// another file, and the lock is then on a file nobody else will open.
bool StillNamedBy(int fd, const std::string& path);

// Called between the open of a file and its lock: tests replace the file
// there. Null by default.
using LockSeam = void (*)(const std::string& path);
void SetLockSeamForTesting(LockSeam seam);
void RunLockSeam(const std::string& path);

}  // namespace kv::base
