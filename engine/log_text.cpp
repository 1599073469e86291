#include "engine/log_text.h"

#include "engine/logfile.h"
#include "engine/texts.h"
#include "platform/base/path.h"
#include "platform/codepage/codepage.h"
#include "platform/codepage/unicode.h"

namespace kv {

std::string LogPath(std::string_view path) {
  const auto to = cp::Current() == cp::CodePage::k437 ? cp::Encoding::kCp437 : cp::Encoding::kCp852;
  // With the system's own separator ('\\' on Windows), as the user knows the path.
  return cp::NameFromUtf8(base::Shown(std::string(path)), to, '?');
}

std::string LogWord(std::string_view utf8) { return cp::W1250(utf8); }

void LogWordAndPath(std::string_view word, std::string_view path) {
  LOGFILE(texts::kOutputLog, {LogWord(word) + LogPath(path)});
}

}  // namespace kv
