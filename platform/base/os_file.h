// The system's file calls, each once: everything above the base layer reaches
// files, folders and names through here (and file_io.h, which counts the calls
// that change a user's files). Two backends: os_file_posix.cpp and
// os_file_win32.cpp.
//
// An open file is an int descriptor on both systems; on Windows it is the C
// runtime's descriptor of a handle made by CreateFileW, always binary, so the
// runtime's text mode never touches a byte. Failures return false (or -1) with
// errno set, the Windows error translated to the nearest errno (a sharing
// violation is EWOULDBLOCK, as a lock held by another program is on POSIX).
//
// Paths are UTF-8 bytes: on POSIX the bytes the file system gives, on Windows
// the UTF-8 of its wide names, converted back to wide characters for every
// call, with '/' and '\' both separators, drive letters, UNC paths and paths
// past the old 260-character limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kv::base::os {

// Whether the file system takes names without regard to letter case (and so
// holds one file for all spellings of a name): Windows' do.
#ifdef _WIN32
inline constexpr bool kNamesIgnoreCase = true;
#else
inline constexpr bool kNamesIgnoreCase = false;
#endif

enum class Access {
  kRead,
  kReadWrite,
  kAppend,  // writes go to the end of the file as it is at each write
};

// What other programs may do with a file while it is open here.
enum class Share {
  // Nothing: on Windows their opens fail while we hold it (the files of a
  // table). On POSIX the locks of lock.h do this, and the open shares all.
  kNone,
  // As kNone, but the name may be renamed or removed while it is open (our own
  // new files, which a commit puts in place).
  kRename,
  // Read, write and delete (the logs, which a viewer may hold open).
  kAll,
};

// Opens an existing file (not a folder) without following the name into a
// device or FIFO that would block; -1 and errno on failure.
int OpenExisting(const std::string& path, Access access, Share share);
// A new file, for reading and writing, refused when the name exists (also as
// a link); `mode` is its POSIX permission bits (before the umask).
int CreateExclusive(const std::string& path, unsigned mode, Share share);
// For reading a file of ours in a folder others may write: refused (ELOOP)
// when the name is a link.
int OpenNoLink(const std::string& path, Access access = Access::kRead);
bool Close(int fd);
// A scratch file in `folder`, named `prefix` and a fresh suffix (set in
// `path`), that no name keeps: the file goes when its last descriptor closes,
// also when the process is killed (POSIX: removed at once; Windows: deleted on
// close and hidden meanwhile).
int CreateScratch(const std::string& folder, const std::string& prefix, std::string& path);

// One read or write at an offset (no loop over short ones: read_at.h and
// file_io.h do that); the count done, -1 and errno on failure.
int64_t ReadOnceAt(int fd, char* buf, size_t n, uint64_t offset);
int64_t WriteOnceAt(int fd, const char* data, size_t n, uint64_t offset);
// One read or write at the file position, which moves past it.
int64_t ReadOnce(int fd, char* buf, size_t n);
int64_t WriteOnce(int fd, const char* data, size_t n);
bool SeekTo(int fd, uint64_t offset);
// The file position.
uint64_t Position(int fd);
bool Sync(int fd);
// Starts the disk writes of `len` bytes at `offset` (0: to the end) without
// waiting for them; a hint only, nothing where the system has no such call.
void StartWriteback(int fd, uint64_t offset, uint64_t len);
bool Truncate(int fd, uint64_t size);
// A second descriptor of the same open file (sharing its position).
int Duplicate(int fd);

enum class Kind { kFile, kFolder, kLink, kOther };

struct Info {
  Kind kind = Kind::kOther;
  uint64_t size = 0;
  int64_t mtime_sec = 0;  // the last change, seconds since 1970 (UTC)
  uint32_t mtime_nsec = 0;
  bool read_only = false;   // POSIX: no owner write bit; Windows: the attribute
  bool unreadable = false;  // POSIX: no owner read bit; never on Windows
  bool hidden = false;      // Windows' attribute (never on POSIX: names decide there)
  bool system = false;      // likewise
  // Identity: device and inode, or volume serial and file index.
  uint64_t device = 0;
  uint64_t file_id = 0;
  // POSIX owner and permission bits; 0 on Windows.
  uint32_t uid = 0, gid = 0, mode = 0;
};

bool InfoOf(int fd, Info& info);
// Of the file `path` names; `follow`: of a link's target rather than the link.
bool InfoAt(const std::string& path, Info& info, bool follow = true);
// Whether two infos are of one file.
inline bool SameFile(const Info& a, const Info& b) { return a.device == b.device && a.file_id == b.file_id; }

// Puts `from` in the place of `to`, replacing it (neither may be open on
// Windows), durable with the folder entry where the system offers it.
bool RenameReplace(const std::string& from, const std::string& to);
// Renames `from` to `to`; fails (EEXIST), changing nothing, when `to` exists.
bool RenameNoReplace(const std::string& from, const std::string& to);
// Removes a file (not a folder).
bool Remove(const std::string& path);
// A second name for the file `existing` (a hard link).
bool HardLink(const std::string& existing, const std::string& name);
// The path an open file has now; "" when it has none any more or the system cannot say.
std::string PathOf(int fd);
bool MakeFolder(const std::string& path);
bool RemoveFolder(const std::string& path);
// Makes a folder's entries durable; true at once where the system has no such
// sync (Windows: a rename with write-through is durable by itself).
bool SyncFolder(const std::string& folder);
// Marks a file of ours hidden from listings (Windows' attribute; on POSIX the
// name's leading dot does it and this does nothing).
void HideFile(const std::string& path);
// Windows' system mark (nothing on POSIX), for tests of listings.
void MarkSystem(const std::string& path);
// Sets the time of the last change (seconds since 1970, UTC).
bool SetModifiedTime(const std::string& path, int64_t sec);
// Sets or clears the read-only mark (the owner's write bit on POSIX).
bool SetReadOnly(const std::string& path, bool read_only);
// Gives the owner every right back (POSIX: read, write and search bits;
// Windows: the read-only mark cleared), as a test's clean-up needs.
bool GrantOwnerAll(const std::string& path);
// POSIX: chmod. Windows: what the bits say of the owner's writing, as the
// read-only mark.
bool SetMode(const std::string& path, unsigned mode);

}  // namespace kv::base::os

namespace kv::base::os {

// The path with every link resolved; `path` itself when that fails.
std::string RealPath(const std::string& path);
// POSIX ownership, for files that must keep an original's: nothing to do on
// Windows, where a new file takes the folder's permissions.
bool ChangeOwner(int fd, uint32_t uid, uint32_t gid);
bool ChangeMode(int fd, uint32_t mode);
// Whether a file is this user's and nobody else may write it (always on
// Windows, where the folder's permissions decide).
bool OursAlone(const Info& info);

// Windows renames no file that is open and puts nothing in the place of one
// that is: a descriptor is parked while the name moves (its handle closed, the
// descriptor kept, reads finding nothing and writes failing), then opened
// again under a name. POSIX renames open files: Park and ReopenAs are not
// needed there and do nothing.
#ifdef _WIN32
inline constexpr bool kRenamesOpenFiles = false;
#else
inline constexpr bool kRenamesOpenFiles = true;
#endif
bool Park(int fd);
// The file `path` names opened into the descriptor `fd` (parked or not).
bool ReopenAs(int fd, const std::string& path, Access access, Share share);

// A descriptor this process holds the file `path` names open at, -1 when
// none (always on POSIX, where a second open is never refused). Windows
// refuses this process's own second open of a file held without sharing: the
// tests read what the engine holds through its descriptor.
int HeldDescriptorOf(const std::string& path);

// Exclusive use of an open file against every other holder, without waiting:
// 0, or the errno of the failure (EWOULDBLOCK when another holds it). POSIX:
// a flock and an open-file-description write lock over the whole file (the
// record locks of file servers and other xBase engines count); Windows: the
// open's own share mode already shuts others out, and this takes nothing.
int LockWhole(int fd);
void UnlockWhole(int fd);

// How another program may hold a file, for the tests that play one.
enum class ForeignHold {
  kWholeFile,  // POSIX: a flock; Windows: an open that shares nothing
  kRecord,     // a record lock on one byte far past the end (fcntl; LockFileEx)
};
// Opens `path` and holds it so; the descriptor, whose close lets go; -1 on failure.
int HoldAsAnotherProgram(const std::string& path, ForeignHold how);

}  // namespace kv::base::os
