// What makes two names one file: the device and inode behind them.
#pragma once

#include <cstdint>
#include <string>

namespace kv::base {

// The device and inode of the file at `path` (links followed), as text;
// empty when there is no such file.
std::string FileIdentity(const std::string& path);

// The size of the file at `path` in bytes; -1 when there is no such file.
int64_t FileSize(const std::string& path);

}  // namespace kv::base
