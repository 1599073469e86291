/*
 * Reports a file's identity as "device:file_id" and its size, both from os::InfoAt. It gives an
 * empty string or -1 when that information can't be read.
 */
#include "platform/base/file_id.h"

#include "platform/base/os_file.h"

namespace kv::base {

std::string FileIdentity(const std::string& path) {
  os::Info info;
  if (!os::InfoAt(path, info)) return {};
  return std::to_string(info.device) + ":" + std::to_string(info.file_id);
}

int64_t FileSize(const std::string& path) {
  os::Info info;
  if (!os::InfoAt(path, info)) return -1;
  return static_cast<int64_t>(info.size);
}

}  // namespace kv::base
