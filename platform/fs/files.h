// The file system as the program sees it: its own folder, the current folder,
// existence, rename and delete with the rules of the platform the data comes from.
//
// Paths are byte strings exactly as the file system gives them (UTF-8 by
// convention on POSIX, the UTF-8 of the wide names on Windows); nothing in this
// layer converts them.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/path.h"

namespace kv::fs {

// Paths are split and joined by the base layer; these names are its.
using base::BaseName;
using base::DirName;
using base::Join;
using base::kSep;

// The folder holding the running executable (not the current folder), without
// a trailing separator. Read anew on every call.
std::string ProgramFolder();
// Overrides ProgramFolder() (tests, and the benchmarks' scratch folders); an
// empty text restores the real one.
void SetProgramFolderForTesting(const std::string& folder);

// The current folder, absolute, without a trailing separator ("/" for the root).
std::string CurrentFolder();

bool FileExists(const std::string& path);    // a regular file (or a link to one)
bool FolderExists(const std::string& path);
// The size of the file `path` names (links followed); false when there is none.
bool SizeOf(const std::string& path, uint64_t& size);

// "Read-only" as the tables' home platform knows it: the read-only attribute
// on Windows, no owner write permission on POSIX. Root is bound by it as well:
// such a file is neither written, deleted nor replaced by this program.
bool IsReadOnly(const std::string& path);

// Renames `from` to `to`; fails, changing nothing, when `to` exists already.
bool RenameNoReplace(const std::string& from, const std::string& to);

// Deletes a file; a read-only file is left in place and the call fails.
bool RemoveFile(const std::string& path);

}  // namespace kv::fs
