// Folder listings with the attribute letters and name patterns of the platform
// the data comes from.
//
// Entries come in the order the file system reports them; nothing is sorted.
// Attribute letters, where present, in the order R H S A D V L:
//   R  read-only: the attribute on Windows; on POSIX the owner has no write
//      permission (also for root)
//   H  hidden: the attribute on Windows; on POSIX the name begins with "."
//      (not the entries "." and "..")
//   S  the system attribute on Windows; never on POSIX
//   A  a regular file (or a link to one)
//   D  a folder, or a link to a folder (so a depth limit ends a link loop)
//   V  never on this platform
//   L  a symbolic link
// A folder that cannot be listed gives an empty listing; nothing is reported.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv::fs {

struct DirEntry {
  std::string name;   // without folder, bytes as the file system spells them
  uint64_t size = 0;  // of the file a link points to
  int year = 0, month = 0, day = 0;  // local date of the last change
  std::string time;   // "hh:mm:ss" of the last change
  std::string attrs;  // letters as above
};

enum class ListKind {
  // Regular files and links to them; no hidden or system entries; never FIFOs,
  // sockets or devices.
  kFiles,
  // kFiles plus the folders (and links to folders), "." and ".." included.
  kFilesAndFolders,
  // Regular files and links to them, hidden ones included; no folders.
  kFilesWithHidden,
};

enum class Detail {
  kFull,   // size, date, time and every attribute letter
  kNames,  // names and the letters H, A, D, L only: no size, time or R (cheap)
};

// A name pattern. '*' matches any run of characters (none too, dots included),
// '?' exactly one character (a whole UTF-8 sequence where there is one),
// everything else itself without regard to ASCII letter case. A pattern ending
// in ".*" also matches a name without any dot, so "*.*" matches every name.
//
// Built in pieces, it can hold text whose '*' and '?' are the characters
// themselves: a file's own name, which on this platform may contain them.
class NamePattern {
 public:
  NamePattern() = default;
  explicit NamePattern(std::string_view wild) { Wild(wild); }

  // Appends text in which '*' and '?' are wildcards.
  NamePattern& Wild(std::string_view text);
  // Appends text that matches only itself (ASCII letters in either case).
  NamePattern& Literal(std::string_view text);

  bool Matches(std::string_view name) const;

 private:
  enum class Kind : char { kChar, kOne, kAny };
  struct Token {
    Kind kind;
    char c;  // kChar: the character, ASCII letters upper-cased
  };
  // Whether the first `end` tokens match the whole name.
  bool MatchFirst(size_t end, std::string_view name) const;
  std::vector<Token> tokens_;
};

// Lists the folder part of `pattern` (up to its last separator; none means the
// current folder) for the names that match its last part. The folder part is
// taken literally, except that one holding a '?' names no folder.
std::vector<DirEntry> ListFolder(std::string_view pattern, ListKind kind,
                                 Detail detail = Detail::kFull);

// Lists `folder`, taken as it stands ("" is the current folder), for the names
// that `names` matches.
std::vector<DirEntry> ListFolder(const std::string& folder, const NamePattern& names, ListKind kind,
                                 Detail detail = Detail::kFull);

// NamePattern(pattern).Matches(name).
bool MatchPattern(std::string_view pattern, std::string_view name);

}  // namespace kv::fs
