// Rewrites written over their originals, for folders that take no new file
// (see table_commit_record.h): the keep folder, the copies and their recovery.
#pragma once

#include <string>

#include "platform/base/table_commit.h"

namespace kv::base {

// Where the copies of a rewrite written over its originals go: what `source`
// gives (the program's own folder); none until it is set, and then such a
// rewrite is refused.
void SetKeepFolderSource(std::string (*source)());
std::string KeepFolder();

// Creates a new file of `tag` in `folder`, named with `suffix`, locked: -1
// and errno on failure.
int CreateFresh(const std::string& folder, const std::string& tag, std::string& path,
                const std::string& suffix = ".new");

// Writes the first `size` bytes of the file open at `from` over the file at
// `to`, which keeps its inode, owner, group and mode; synced.
IoResult WriteOver(int from, uint64_t size, const std::string& from_path, const std::string& to);

// Deals with the keep folder's records of the table at home `home` (a
// TableHome), as RecoverTable does with the record beside it, then removes
// the keep folder's files of its tag that no record names and nobody holds.
IoResult RecoverInPlace(const std::string& home, bool& changed);

}  // namespace kv::base
