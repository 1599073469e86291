// What the jobs write into the logs besides their fixed words.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/xbase/core/error.h"

namespace kv {

// A path as the logs hold it: in the current code page (852 or 437). A
// character the code page lacks becomes '?'; bytes that are not UTF-8 (a name
// already in a code page) are kept as they are. This never fails.
std::string LogPath(std::string_view path);

// A fixed word (UTF-8 in the source) as the logs hold it: Windows-1250.
std::string LogWord(std::string_view utf8);

// Appends the one-item line `word` + `path` to "Izlaz.log".
void LogWordAndPath(std::string_view word, std::string_view path);

}  // namespace kv
