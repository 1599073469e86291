#include "engine/logfile.h"

#include <cmath>

#include "platform/base/clock.h"
#include "platform/base/number_text.h"
#include "platform/base/os_file.h"
#include "platform/fs/files.h"

namespace kv {

namespace {

namespace os = base::os;

void CreateWhenMissing(const std::string& path) {
  if (fs::FileExists(path)) return;
  // Exclusive creation: whatever holds the name already (a folder, a dangling
  // link) stays as it is; the open below then decides.
  const int fd = os::CreateExclusive(path, 0666, os::Share::kAll);
  if (fd >= 0) os::Close(fd);
}

// An existing regular file without the read-only mark, opened for appending
// (others may read and write it meanwhile); -1 otherwise. A FIFO of that name
// does not hang the program: the open does not wait, and its kind refuses it.
int OpenExistingForWriting(const std::string& path) {
  const int fd = os::OpenExisting(path, os::Access::kAppend, os::Share::kAll);
  if (fd < 0) return -1;
  os::Info info;
  if (!os::InfoOf(fd, info) || info.kind != os::Kind::kFile || info.read_only) {
    os::Close(fd);
    return -1;
  }
  return fd;
}

void AppendLine(const std::string& path, const std::string& line) {
  CreateWhenMissing(path);
  const int fd = OpenExistingForWriting(path);
  if (fd < 0) return;
  // One write at the end as the file then is; a short write is not retried
  // (the line is all or nothing for the reader).
  (void)os::WriteOnce(fd, line.data(), line.size());
  os::Close(fd);
}

std::string TwoDigits(int n) { return base::ZeroPadded(((n % 100) + 100) % 100, 2); }

std::string PadLeft(std::string text, size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

std::string NumberText(const xb::Value& v) {
  const double n = v.num();
  if (std::isfinite(n) && v.decimals() > 0) return PadLeft(base::FixedText(n, v.decimals()), 10);
  // Whole numbers with all their digits (beyond 999,999,999 they fill the ten
  // places and more), as long as every digit is exact.
  if (std::isfinite(n) && n == std::trunc(n) && std::fabs(n) < 1e15) return PadLeft(base::FixedText(n, 0), 10);
  return PadLeft(base::ShortestText(n), 10);
}

std::string ElementText(const xb::Value& v) {
  switch (v.type()) {
    case xb::Type::kNumeric: return NumberText(v);
    case xb::Type::kLogical: return v.log() ? ".T." : ".F.";
    case xb::Type::kDate: return v.date().ToDdMmYy();
    case xb::Type::kCharacter:
    case xb::Type::kMemo: return v.str();
    case xb::Type::kNil: return "NIL";
    case xb::Type::kArray: return "{...}";
  }
  return "?";
}

}  // namespace

std::string LogTimeStamp(const std::tm& local) {
  return TwoDigits(local.tm_mday) + "." + TwoDigits(local.tm_mon + 1) + "." + TwoDigits(local.tm_year + 1900) +
         " " + TwoDigits(local.tm_hour) + ":" + TwoDigits(local.tm_min) + ":" + TwoDigits(local.tm_sec) + " : ";
}

std::string LogLine(const std::tm& local, const std::vector<std::string>& items) {
  std::string line = LogTimeStamp(local);
  for (const std::string& item : items) {
    line += item;
    line += '\t';
  }
  line += "\r\n";
  return line;
}

void LOGFILE_PISI(const std::string& path, const std::vector<std::string>& items) {
  AppendLine(path, LogLine(base::LocalNow(), items));
}

std::string ProgramFilePath(std::string_view name) { return fs::Join(fs::ProgramFolder(), std::string(name)); }

void LOGFILE(std::string_view name, const std::vector<std::string>& items) {
  // The line is complete before the file is touched.
  const std::string line = LogLine(base::LocalNow(), items);
  AppendLine(ProgramFilePath(name), line);
}

void LOGFILE_OTVORI(const std::string& path, const xb::Value& /*ignored*/) {
  CreateWhenMissing(path);
  const int fd = OpenExistingForWriting(path);
  if (fd >= 0) os::Close(fd);
}

std::string VMAT(const xb::Value& v) {
  if (!v.IsArray()) return std::string();
  std::string out;
  for (const xb::Value& element : v.arr()) {
    out += ElementText(element);
    out += ' ';
  }
  return out;
}

}  // namespace kv
