#include "engine/error_entry.h"

#include "engine/log_text.h"
#include "engine/logfile.h"
#include "engine/texts.h"

namespace kv {

std::vector<std::string> ErrorEntryItems(std::string_view prefix_utf8, std::string_view table_path,
                                         const xb::Error& error) {
  return {
      LogWord(prefix_utf8) + LogPath(table_path),
      LogWord(texts::kOperacija) + error.operation + "-",
      LogWord(texts::kOpis) + error.description + " " + LogPath(error.filename),
      VMAT(error.has_args ? xb::Value::Arr(error.args) : xb::Value()),
  };
}

void LogErrorEntry(std::string_view prefix_utf8, std::string_view table_path, const xb::Error& error) {
  LOGFILE(texts::kErrorLog, ErrorEntryItems(prefix_utf8, table_path, error));
}

}  // namespace kv
