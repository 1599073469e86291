// One row of the file list.
#pragma once

#include <string>
#include <string_view>

namespace kv {

struct FileRow {
  std::string rbr;       // row number as first given, "1", "2", ...; never renumbered
  std::string datoteka;  // the table's path, bytes exactly as the file system gave them
  std::string status;    // "", "Radim", "OK" or "Preskočeno" (UTF-8)
  bool operator==(const FileRow&) const = default;

  // The same row with another status.
  FileRow WithStatus(std::string_view new_status) const {
    FileRow row = *this;
    row.status = new_status;
    return row;
  }
};

}  // namespace kv
