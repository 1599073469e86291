// Paths as byte strings, split and joined at the platform's separator. Nothing
// here touches the disk or converts a byte. On Windows '/' and '\' both
// separate, a drive ("C:") or a UNC share ("\\server\share") begins a path,
// and what is joined or shown uses '\'.
#pragma once

#include <string>
#include <string_view>

namespace kv::base {

// The platform's folder separator.
#ifdef _WIN32
inline constexpr char kSep = '\\';
inline constexpr bool kWindowsPaths = true;
#else
inline constexpr char kSep = '/';
inline constexpr bool kWindowsPaths = false;
#endif

inline constexpr bool IsSep(char c) { return c == kSep || (kWindowsPaths && c == '/'); }

// The length of the root that begins `path`: "/" (1); on Windows also "C:" or
// "C:\" (2, 3), "\\server\share\" and "\\?\C:\"; 0 for a relative path.
size_t RootLength(std::string_view path);

// `path` with the platform's own separator throughout, as it is shown and logged.
std::string Shown(std::string path);

// The part of `path` after its last separator (all of it without one).
std::string BaseName(const std::string& path);
// The part up to its last separator: "" without one, the root ("/", "C:\")
// for a name in the root.
std::string DirName(const std::string& path);
// The folder to open for the entry `path` names: DirName, or "." without one.
std::string FolderOf(const std::string& path);
// `name` in `folder`; "" is no folder, and a trailing separator is not doubled.
std::string Join(const std::string& folder, const std::string& name);

// A file name without its extension, and the extension without its dot: the
// part after the last dot, unless that dot begins the name (".profile" has none).
std::string_view Stem(std::string_view name);
std::string_view Extension(std::string_view name);

}  // namespace kv::base
