/*
 * Splits and joins byte-string paths without touching the disk. RootLength finds the root a path
 * begins with: a '/' or, on Windows, a drive or a UNC share. BaseName, DirName and Join use it so
 * that a root is never split and a separator is never doubled. Stem and Extension split a name at
 * its last dot.
 */
#include "platform/base/path.h"

namespace kv::base {

namespace {

// A dot at index 0 begins a hidden name, not an extension: ".profile" gives npos, and "a.b.NTX"
// gives 3.
size_t ExtensionDot(std::string_view name) {
  const size_t dot = name.rfind('.');
  return dot == std::string_view::npos || dot == 0 ? std::string_view::npos : dot;
}

size_t LastSep(std::string_view path) {
  // Counts down from the end; the post-decrement test stops after index 0, so the unsigned index
  // never wraps.
  for (size_t i = path.size(); i-- > 0;) {
    if (IsSep(path[i])) return i;
  }
  return std::string_view::npos;
}

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The end of the next part of `path` from `from`: its separator or the end.
size_t PartEnd(std::string_view path, size_t from) {
  while (from < path.size() && !IsSep(path[from])) ++from;
  return from;
}

}  // namespace

size_t RootLength(std::string_view path) {
  if (!kWindowsPaths) return !path.empty() && path[0] == '/' ? 1 : 0;
  if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == ':') {
    // "C:x" gives 2, and "C:\x" gives 3, which takes in the separator.
    return path.size() >= 3 && IsSep(path[2]) ? 3 : 2;
  }
  if (path.size() >= 2 && IsSep(path[0]) && IsSep(path[1])) {
    // "\\?\C:\", "\\?\UNC\server\share\", "\\server\share\".
    size_t at = 2;
    if (path.size() >= 4 && (path[2] == '?' || path[2] == '.') && IsSep(path[3])) {
      const std::string_view rest = path.substr(4);
      if (rest.size() >= 2 && IsDriveLetter(rest[0]) && rest[1] == ':') {
        return 4 + (rest.size() >= 3 && IsSep(rest[2]) ? 3 : 2);
      }
      at = 4;
      if (rest.size() >= 3 && (rest.substr(0, 3) == "UNC" || rest.substr(0, 3) == "unc") &&
          (rest.size() == 3 || IsSep(rest[3]))) {
        at = 8;
      }
    }
    // For "\\?\UNC\srv\d\K.DBF", `at` is 8, the server ends at 11 and the share at 13, so the root
    // length is 14, which includes the share's separator.
    const size_t server_end = PartEnd(path, at);
    // A server with no share after it is taken whole as the root.
    if (server_end >= path.size()) return path.size();
    const size_t share_end = PartEnd(path, server_end + 1);
    return share_end < path.size() ? share_end + 1 : share_end;
  }
  return !path.empty() && IsSep(path[0]) ? 1 : 0;
}

std::string Shown(std::string path) {
  if (kWindowsPaths) {
    for (char& c : path) {
      if (c == '/') c = kSep;
    }
  }
  return path;
}

std::string BaseName(const std::string& path) {
  const size_t root = RootLength(path);
  const size_t pos = LastSep(path);
  // With no separator past the root, everything after the root is the name: "C:x.DBF" gives
  // "x.DBF".
  if (pos == std::string::npos || pos < root) return path.substr(root);
  return path.substr(pos + 1);
}

std::string DirName(const std::string& path) {
  const size_t root = RootLength(path);
  const size_t pos = LastSep(path);
  // The separator lies inside the root: for "/KUPCI.DBF", root is 1 and pos is 0, so the result is
  // "/".
  if (pos == std::string::npos || pos + 1 <= root) return path.substr(0, root);  // a name in the root folder
  return path.substr(0, pos);
}

std::string FolderOf(const std::string& path) {
  std::string folder = DirName(path);
  return folder.empty() ? std::string(".") : folder;
}

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (IsSep(folder.back())) return folder + name;
  // "C:" is the current folder of drive C:, not its root: "C:name".
  if (kWindowsPaths && RootLength(folder) == folder.size() && folder.size() == 2) return folder + name;
  return folder + kSep + name;
}

std::string_view Stem(std::string_view name) {
  const size_t dot = ExtensionDot(name);
  return dot == std::string_view::npos ? name : name.substr(0, dot);
}

std::string_view Extension(std::string_view name) {
  const size_t dot = ExtensionDot(name);
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

}  // namespace kv::base
