// What the next open of a table does with an interrupted rewrite of it.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/base/table_commit.h"

namespace kv::base {

// Before a table is worked on, its lock held: deals with the commit record
// found in the folder of the table at `table_real` (TableHome: a link's own
// folder when the table is reached through one), then removes every other
// file with its tag there and in `other_folders` (the real folders of its memo
// and index files, when links lead elsewhere). Sets `changed` when a record
// was completed, which may have replaced the table file itself.
//
// A record is acted on only when it is ours (owned by this user or by root,
// writable by nobody else, naming only this table's new files and, as their
// targets, the table, its memo and its index files, in the folders the table
// reaches). It is completed while every original not yet replaced is still
// the file it was and every new file is what was written; rolled back (new
// files and record removed) while nothing is replaced yet and that is no
// longer so; otherwise left, with everything else, untouched. Anything but a
// completion fails with the problem set and what was found in `detail`.
// `held_fd`: the caller's descriptor of the table file (locked). Where open
// files cannot be renamed (Windows) it is parked while a record is dealt with
// and opened again under the table's name after, and `changed` is then set,
// so that the caller checks what it holds.
IoResult RecoverTable(const std::string& table_real, const std::vector<std::string>& other_folders,
                      bool& changed, int held_fd = -1);

// Removes every file with `tag` in `folder`, but for records (RecoverTable
// does those) and the new files of this process's commits not yet made.
void RemoveLeftovers(const std::string& folder, const std::string& tag);

// For an end of the process in the middle of a rewrite: removes the new files
// of every commit not yet made.
void DiscardUncommitted();

// The commits of this process not yet made, for RemoveLeftovers to spare.
void RegisterCommit(TableCommit* c);
void UnregisterCommit(TableCommit* c);
// Held while the names of those commits' new files change or are read
// (TableCommit::Add and Abandon, RemoveLeftovers on other threads).
std::mutex& CommitNamesLock();

}  // namespace kv::base
