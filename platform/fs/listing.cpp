#include "platform/fs/listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include "platform/base/ascii.h"
#include "platform/base/folder_reader.h"
#include "platform/base/number_text.h"
#include "platform/base/path.h"

namespace kv::fs {

namespace {

// Bytes of the character at name[i]: a valid UTF-8 sequence counts as one
// character, any other byte on its own.
size_t CharLength(std::string_view s, size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  const size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
  if (i + len > s.size()) return 1;
  for (size_t k = 1; k < len; ++k) {
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
  }
  return len;
}

bool IsDotEntry(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

enum class Kind { kFile, kFolder, kOther };

Kind KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return Kind::kFile;
  if (S_ISDIR(mode)) return Kind::kFolder;
  return Kind::kOther;
}

}  // namespace

NamePattern& NamePattern::Wild(std::string_view text) {
  for (const char c : text) {
    if (c == '*') {
      tokens_.push_back({Kind::kAny, 0});
    } else if (c == '?') {
      tokens_.push_back({Kind::kOne, 0});
    } else {
      tokens_.push_back({Kind::kChar, base::AsciiUpper(c)});
    }
  }
  return *this;
}

NamePattern& NamePattern::Literal(std::string_view text) {
  for (const char c : text) tokens_.push_back({Kind::kChar, base::AsciiUpper(c)});
  return *this;
}

bool NamePattern::MatchFirst(size_t end, std::string_view n) const {
  size_t pi = 0, ni = 0;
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
    return MatchFirst(n - 2, name);
  }
  return false;
}

bool MatchPattern(std::string_view pattern, std::string_view name) { return NamePattern(pattern).Matches(name); }

std::vector<DirEntry> ListFolder(std::string_view pattern, ListKind kind, Detail detail) {
  const std::string path(pattern);
  const std::string folder = base::DirName(path);
  if (folder.find('?') != std::string::npos) return {};
  return ListFolder(folder, NamePattern(base::BaseName(path)), kind, detail);
}

std::vector<DirEntry> ListFolder(const std::string& folder_in, const NamePattern& names, ListKind kind,
                                 Detail detail) {
  std::vector<DirEntry> out;
  const std::string folder = folder_in.empty() ? std::string(".") : folder_in;

  base::FolderReader dir(folder);
  if (!dir.ok()) return out;
  const int dfd = dir.fd();
  const bool with_hidden = kind == ListKind::kFilesWithHidden;
  const bool with_folders = kind == ListKind::kFilesAndFolders;

  while (const dirent* e = dir.Next()) {
    const char* name = e->d_name;
    const bool dot_entry = IsDotEntry(name);
    const bool hidden = name[0] == '.' && !dot_entry;
    if (hidden && !with_hidden) continue;
    if (!names.Matches(name)) continue;

    // The entry's own type and, for a link, the type of what it points to.
    bool is_link = false;
    Kind target = Kind::kOther;
    bool have_stat = false;
    struct stat st {};
    switch (e->d_type) {
      case DT_REG: target = Kind::kFile; break;
      case DT_DIR: target = Kind::kFolder; break;
      case DT_LNK: is_link = true; [[fallthrough]];
      case DT_UNKNOWN:
        if (fstatat(dfd, name, &st, 0) == 0) {
          have_stat = true;
          target = KindOfMode(st.st_mode);
        } else {
          target = Kind::kOther;  // a dangling link
        }
        if (e->d_type == DT_UNKNOWN) {
          struct stat lst {};
          if (fstatat(dfd, name, &lst, AT_SYMLINK_NOFOLLOW) == 0) is_link = S_ISLNK(lst.st_mode);
        }
        break;
      default: target = Kind::kOther; break;
    }
    if (target == Kind::kOther) continue;
    if (target == Kind::kFolder && !with_folders) continue;
    if (dot_entry && !with_folders) continue;

    DirEntry entry;
    entry.name = name;
    if (detail == Detail::kFull) {
      if (!have_stat && fstatat(dfd, name, &st, 0) != 0) continue;  // gone meanwhile
      entry.size = target == Kind::kFile ? static_cast<uint64_t>(st.st_size) : 0;
      std::tm tm{};
      const time_t mtime = st.st_mtime;
      localtime_r(&mtime, &tm);
      entry.year = tm.tm_year + 1900;
      entry.month = tm.tm_mon + 1;
      entry.day = tm.tm_mday;
      entry.time = base::ZeroPadded(tm.tm_hour, 2) + ":" + base::ZeroPadded(tm.tm_min, 2) + ":" +
                   base::ZeroPadded(tm.tm_sec, 2);
      if ((st.st_mode & S_IWUSR) == 0) entry.attrs += 'R';
    }
    if (hidden) entry.attrs += 'H';
    if (target == Kind::kFile) entry.attrs += 'A';
    if (target == Kind::kFolder) entry.attrs += 'D';
    if (is_link) entry.attrs += 'L';
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace kv::fs
