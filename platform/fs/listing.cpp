/*
 * Lists one folder's entries whose names match a wildcard pattern that ignores ASCII case. Only
 * regular files and folders are kept, with links resolved to their targets. Each entry gets
 * attribute letters and, at full detail, its size and local modification time. NamePattern turns a
 * pattern into tokens once; MatchFirst does the matching and Matches adds the rule for a trailing
 * ".*". The string overload splits a path into folder and pattern and hands both to the folder
 * overload, which reads entries in the file system's order.
 */
#include "platform/fs/listing.h"

#include <ctime>

#include "platform/base/ascii.h"
#include "platform/base/number_text.h"
#include "platform/base/os_folder.h"
#include "platform/base/os_process.h"
#include "platform/base/path.h"

namespace kv::fs {

namespace {

// Bytes of the character at name[i]: a valid UTF-8 sequence counts as one
// character, any other byte on its own.
size_t CharLength(std::string_view s, size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  // The length comes from the lead byte: below 0x80 is one byte, 110xxxxx two, 1110xxxx three,
  // 11110xxx four; a stray continuation byte or any other lead counts as one.
  const size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
  // A sequence cut off by the end of the string counts as one byte, so a step never passes the
  // end.
  if (i + len > s.size()) return 1;
  for (size_t k = 1; k < len; ++k) {
    // Each following byte must be a continuation byte (10xxxxxx); otherwise the lead byte stands
    // alone and the next byte is read as a character of its own.
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
  }
  return len;
}

bool IsDotEntry(const std::string& name) { return name == "." || name == ".."; }

using base::os::Kind;

}  // namespace

NamePattern& NamePattern::Wild(std::string_view text) {
  for (const char c : text) {
    if (c == '*') {
      tokens_.push_back({Kind::kAny, 0});
    } else if (c == '?') {
      tokens_.push_back({Kind::kOne, 0});
    } else {
      // Letters are upper-cased once here, and MatchFirst upper-cases the name's bytes, so only
      // ASCII case is ignored.
      tokens_.push_back({Kind::kChar, base::AsciiUpper(c)});
    }
  }
  return *this;
}

NamePattern& NamePattern::Literal(std::string_view text) {
  // Every character, '*' and '?' included, becomes a plain character token.
  for (const char c : text) tokens_.push_back({Kind::kChar, base::AsciiUpper(c)});
  return *this;
}

bool NamePattern::MatchFirst(size_t end, std::string_view n) const {
  size_t pi = 0, ni = 0;
  // star_p is the last '*' token seen (SIZE_MAX while there is none) and star_n the name position
  // that '*' has swallowed up to; a later mismatch retries with that '*' taking one more
  // character.
  size_t star_p = SIZE_MAX, star_n = 0;
  const Token* p = tokens_.data();
  while (ni < n.size()) {
    if (pi < end && p[pi].kind == Kind::kAny) {
      star_p = pi++;
      star_n = ni;
    } else if (pi < end && p[pi].kind == Kind::kOne) {
      ++pi;
      ni += CharLength(n, ni);
    } else if (pi < end && p[pi].c == base::AsciiUpper(n[ni])) {
      ++pi;
      ++ni;
    } else if (star_p != SIZE_MAX) {
      pi = star_p + 1;
      star_n += CharLength(n, star_n);
      ni = star_n;
    } else {
      return false;
    }
  }
  while (pi < end && p[pi].kind == Kind::kAny) ++pi;
  return pi == end;
}

bool NamePattern::Matches(std::string_view name) const {
  const size_t n = tokens_.size();
  if (MatchFirst(n, name)) return true;
  // The old rule that "NAME.*" also names "NAME" without any extension.
  if (n >= 2 && tokens_[n - 2].kind == Kind::kChar && tokens_[n - 2].c == '.' && tokens_[n - 1].kind == Kind::kAny &&
      name.find('.') == std::string_view::npos) {
    // The trailing '.' and '*' are dropped. For example "*.*" against "SUB" fails above for want
    // of a dot, then "*" alone matches; names holding a dot get no second try.
    return MatchFirst(n - 2, name);
  }
  return false;
}

bool MatchPattern(std::string_view pattern, std::string_view name) { return NamePattern(pattern).Matches(name); }

std::vector<DirEntry> ListFolder(std::string_view pattern, ListKind kind, Detail detail) {
  const std::string path(pattern);
  const std::string folder = base::DirName(path);
  // A '?' anywhere in the folder part gives an empty listing, while a '*' there is passed on as
  // part of the folder's name.
  if (folder.find('?') != std::string::npos) return {};
  return ListFolder(folder, NamePattern(base::BaseName(path)), kind, detail);
}

std::vector<DirEntry> ListFolder(const std::string& folder_in, const NamePattern& names, ListKind kind,
                                 Detail detail) {
  std::vector<DirEntry> out;
  // An empty folder string stands for the current folder.
  const std::string folder = folder_in.empty() ? std::string(".") : folder_in;

  base::os::FolderReader dir(folder);
  // A folder that cannot be opened, missing or not a folder, lists nothing.
  if (!dir.ok()) return out;
  const bool with_hidden = kind == ListKind::kFilesWithHidden;
  const bool with_folders = kind == ListKind::kFilesAndFolders;

  base::os::FolderEntry e;
  while (dir.Next(e)) {
    const std::string& name = e.name;
    const bool dot_entry = IsDotEntry(name);
    // Names are matched before any type lookup, so entries that do not match cost no further file
    // system call.
    if (!names.Matches(name)) continue;

    // The entry's own type and, for a link, the type of what it points to.
    bool is_link = e.kind == Kind::kLink;
    Kind target = e.kind;
    bool have_info = false;
    base::os::Info info;
    // The kind is looked up when the reader could not tell it, or when the entry is a link. The
    // following lookup gives the target's kind and its details for later use. A second lookup that
    // does not follow links tells whether an entry of unknown kind is itself a link.
    if (!e.known || is_link) {
      if (dir.InfoOfEntry(name, info, true)) {
        have_info = true;
        target = info.kind;
      } else {
        target = Kind::kOther;  // a dangling link
      }
      base::os::Info own;
      if (!e.known && dir.InfoOfEntry(name, own, false)) is_link = own.kind == Kind::kLink;
    }
    // FIFOs, sockets, devices and dangling links drop out here.
    if (target != Kind::kFile && target != Kind::kFolder) continue;
    if (target == Kind::kFolder && !with_folders) continue;
    if (dot_entry && !with_folders) continue;

    // Hidden and system as the file system marks them: Windows' attributes;
    // on POSIX a leading dot hides a name, and nothing is a system file.
    bool hidden = false;
    bool system = false;
    if (base::kWindowsPaths) {
      base::os::Info own;
      // Dot entries are not looked up, so "." and ".." are never hidden or system.
      if (!dot_entry && dir.InfoOfEntry(name, own, false)) {
        hidden = own.hidden;
        system = own.system;
      }
    } else {
      hidden = name[0] == '.' && !dot_entry;
    }
    // Only kFilesWithHidden keeps hidden and system entries, so kFilesAndFolders leaves them out
    // too.
    if ((hidden || system) && !with_hidden) continue;

    DirEntry entry;
    entry.name = name;
    if (detail == Detail::kFull) {
      // An entry not looked up yet (a known kind, not a link) is looked up now; if that fails it
      // is skipped rather than listed without details.
      if (!have_info && !dir.InfoOfEntry(name, info, true)) continue;  // gone meanwhile
      // Folders report size 0; for a link the following lookup gives the target's size.
      entry.size = target == Kind::kFile ? info.size : 0;
      const std::tm tm = base::os::LocalTime(static_cast<std::time_t>(info.mtime_sec));
      // tm counts years from 1900 and months from zero, hence the offsets: tm_mon 11 becomes month
      // 12.
      entry.year = tm.tm_year + 1900;
      entry.month = tm.tm_mon + 1;
      entry.day = tm.tm_mday;
      // Each field is padded to two digits: 14, 5 and 9 give "14:05:09".
      entry.time = base::ZeroPadded(tm.tm_hour, 2) + ":" + base::ZeroPadded(tm.tm_min, 2) + ":" +
                   base::ZeroPadded(tm.tm_sec, 2);
      // R needs the looked-up info, so it appears only at full detail.
      if (info.read_only) entry.attrs += 'R';
    }
    // Letters are appended in the fixed order R H S A D L; a link gets A or D from its target plus
    // L.
    if (hidden) entry.attrs += 'H';
    if (system) entry.attrs += 'S';
    if (target == Kind::kFile) entry.attrs += 'A';
    if (target == Kind::kFolder) entry.attrs += 'D';
    if (is_link) entry.attrs += 'L';
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace kv::fs
