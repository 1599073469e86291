// Single-byte text <-> Unicode (UTF-8), through tables of our own, the same on every system.
//
// Used where text leaves the byte world: the window shows Unicode, file names on
// this platform are UTF-8, and the program's own fixed words are written in the
// source as UTF-8 and stored in files as Windows-1250.
#pragma once

#include <string>
#include <string_view>

namespace kv::cp {

enum class Encoding { kCp437, kCp852, kCp1250 };

// Single-byte text to UTF-8. Every byte has a character in these code pages, so
// this never fails.
std::string ToUtf8(std::string_view bytes, Encoding from);

// UTF-8 to single-byte text. A character the code page lacks, or a byte that is
// not valid UTF-8, becomes `substitute`; the conversion never fails.
std::string FromUtf8(std::string_view utf8, Encoding to, char substitute = '?');

// The same for a file name, which is bytes before it is text: a byte that is
// not valid UTF-8 (a raw code page name copied from an old disk) stays as it
// is; only a character the code page lacks becomes `substitute`.
std::string NameFromUtf8(std::string_view name, Encoding to, char substitute = '?');

// The program's fixed words as they go to a file: Windows-1250 bytes.
inline std::string W1250(std::string_view utf8) { return FromUtf8(utf8, Encoding::kCp1250); }

}  // namespace kv::cp
