#include "platform/base/path.h"

namespace kv::base {

namespace {

size_t ExtensionDot(std::string_view name) {
  const size_t dot = name.rfind('.');
  return dot == std::string_view::npos || dot == 0 ? std::string_view::npos : dot;
}

}  // namespace

std::string BaseName(const std::string& path) {
  const size_t pos = path.rfind(kSep);
  return pos == std::string::npos ? path : path.substr(pos + 1);
}

std::string DirName(const std::string& path) {
  const size_t pos = path.rfind(kSep);
  if (pos == std::string::npos) return std::string();
  if (pos == 0) return std::string(1, kSep);  // a name in the root folder
  return path.substr(0, pos);
}

std::string FolderOf(const std::string& path) {
  std::string folder = DirName(path);
  return folder.empty() ? std::string(".") : folder;
}

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == kSep) return folder + name;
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
