// The commit record of one table's rewrite: its names, its bytes, and what it
// says of the files it completes.
//
// Names. Every file of ours carries the table's tag: ".kvTMP" and 16 hex
// digits of a hash of the table's own file name (as the file system compares
// names), hidden, with "TMP" in it, ending neither in ".DBF" nor in ".NTX", so
// no folder search takes one for a table or an index, and short whatever the
// table's name. The tag depends on nothing but the name, so a folder moved,
// copied, restored or mounted elsewhere finds its record and leftovers as it
// did in place. New files: tag "." 8 letters or digits ".new", each in the
// folder of the file it replaces; the record: tag ".commit" in the table's
// folder, first written under a new-file name and renamed into place.
//
// Contents, all little-endian: "KVCOMMIT", version (u32), the table's file
// name, the number of entries (u32), then for each entry
//   the name, in the table's folder, by which the table reaches the file
//     replaced (the file itself, or a link to it: the link's target is
//     replaced in its own folder and the link stays a link),
//   the new file's name, in the folder of the file it replaces,
//   the original's identity when the record was made (device, inode, size,
//     modification time in nanoseconds),
//   the new file's identity (device, inode, size) and its check sum,
// and last a check sum of all that came before it. Names are single names,
// never paths: a record cannot name anything outside the folders its own
// table reaches, and reads the same wherever the folder now lies.
//
// Where the table's folder takes no new file, or a new file there cannot be
// given the original's owner and group, the originals are written over, and
// never without a copy of their old contents: the new contents and copies of
// the old go to the keep folder (the program's own folder, beside its logs,
// which every run on the tree finds whoever starts it; never the temporary
// folder), each named ".kvKEEP", the tag's 16 hex digits, "." 8 letters or
// digits, and ".new" (".commit" for the record). That record (version 3)
// holds the table's file name and identity (device and inode: a file written
// over keeps them, so the record finds its table wherever the folder now
// lies) and for each file the name that reaches it from the table's folder,
// its identity, the new contents' name and place (keep folder or beside the
// original), size and check sum, and the old copy's name, size and check sum.
// Recovery writes the new contents over every original when they are all
// whole, else the old ones back when those are, else touches nothing; and
// only while every sector of every original is its old or its new contents:
// an original worked on since drops the commit when nothing was written
// over yet, and otherwise leaves everything as it is.
//
// What recovery may do with it is decided from the record and the files
// alone (table_commit_recovery.h): complete it while every original not yet
// replaced is still the file it was and every new file is what was written,
// roll it back while nothing is replaced yet, and otherwise touch nothing.
//
// Windows, with the same record and the same recovery: the identity is the
// volume serial number and the 64-bit file index, the size and the last write
// time of GetFileInformationByHandle; names are compared as the file system
// compares them, case folded (the tag is made from the folded name, so t.dbf
// and T.DBF share it); there is no folder sync, and none is needed: NTFS
// journals its folder entries in order and MoveFileEx with
// MOVEFILE_WRITE_THROUGH returns once the rename is on disk, so each step the
// commit makes durable by a folder sync here is made durable there by the
// rename's own write-through; a file is never renamed, or replaced, while
// open: the commit closes the new files (the caller closes the originals)
// before the renames, and whoever goes on with the table reopens it. Every
// step the record relies on (new names durable before the record, the record
// durable before the first rename, every target durable before the record
// goes) is the same on both.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv::base {

// What identifies one file on its disk (device, inode), and its state then.
struct FileStamp {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t mtime_ns = 0;
  bool SameFile(const FileStamp& o) const { return device == o.device && inode == o.inode; }
  bool operator==(const FileStamp&) const = default;
};
// The identity of the file open at `fd`, or named by `path` (no link
// followed); false when it cannot be had.
bool IdentityOf(int fd, FileStamp& id);
bool IdentityAt(const std::string& path, FileStamp& id);

// A check sum of the first `size` bytes of the file open at `fd`: false when
// they cannot be read.
bool ContentSum(int fd, uint64_t size, uint64_t& sum);

struct RecordEntry {
  std::string target;    // a name in the table's folder
  std::string new_name;  // a name in the real folder of the target
  FileStamp original;
  FileStamp replacement;  // mtime not used
  uint64_t sum = 0;          // of the new file's contents
};

struct Record {
  std::string table;  // the table's own file name
  std::vector<RecordEntry> entries;
};

std::string EncodeRecord(const Record& r);
// False for bytes that are no whole, undamaged record.
bool DecodeRecord(const std::string& bytes, Record& r);

struct InPlaceEntry {
  std::string target;  // a name in the table's folder
  FileStamp original;
  std::string new_name;
  bool new_beside = false;  // beside the original, else in the keep folder
  uint64_t new_size = 0, new_sum = 0;
  std::string old_name;  // in the keep folder
  uint64_t old_size = 0, old_sum = 0;
};

struct InPlaceRecord {
  std::string table;
  FileStamp table_id;  // device and inode
  std::vector<InPlaceEntry> entries;
};

std::string EncodeInPlace(const InPlaceRecord& r);
bool DecodeInPlace(const std::string& bytes, InPlaceRecord& r);

// The tag of the keep folder's files of the table at `table` (".kvKEEP"...).
std::string KeepTag(const std::string& table);
// Whether `name` is a name of `keep_tag` ending in `suffix` (".new", ".commit").
bool IsKeepName(const std::string& keep_tag, const std::string& name, const std::string& suffix);

// Whether two names in one folder name the same entry, as the file system
// compares them.
bool SameName(const std::string& a, const std::string& b);

// The tag of the table at `table_real`.
std::string OwnTag(const std::string& table_real);
// The record's name for `tag`.
std::string RecordName(const std::string& tag);
// A fresh new-file name for `tag`, ending in `suffix`.
std::string FreshNewName(const std::string& tag, const std::string& suffix = ".new");
// Whether `name` is a new-file name of `tag`.
bool IsNewName(const std::string& tag, const std::string& name);
// Whether `name`, in the folder of the table named `table`, is a file a
// rewrite of that table may replace: the table itself, a memo file or an
// index file.
bool IsTablesFile(const std::string& table, const std::string& name);

}  // namespace kv::base
