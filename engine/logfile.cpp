#include "engine/logfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/fs/files.h"

namespace kv {

namespace {

void CreateWhenMissing(const std::string& path) {
  if (fs::FileExists(path)) return;
  // O_EXCL: whatever holds the name already (a folder, a dangling link) stays
  // as it is; the open below then decides.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
  if (fd >= 0) close(fd);
}

// An existing regular file with its owner write bit, opened for writing
// without truncation; -1 otherwise. O_NONBLOCK keeps a FIFO of that name from
// hanging the program; it changes nothing for a regular file.
int OpenExistingForWriting(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & S_IWUSR) == 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void AppendLine(const std::string& path, const std::string& line) {
  CreateWhenMissing(path);
  const int fd = OpenExistingForWriting(path);
  if (fd < 0) return;
  lseek(fd, 0, SEEK_END);
  // One write; a short write is not retried (the line is all or nothing for the reader).
  const ssize_t written = write(fd, line.data(), line.size());
  (void)written;
  close(fd);
}

std::tm LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

std::string TwoDigits(int n) {
  n = ((n % 100) + 100) % 100;
  return std::string{static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
}

std::string PadLeft(std::string text, size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

// "-0", "-0.00": a sign before nothing but zeros is dropped.
std::string DropNegativeZero(std::string text) {
  if (!text.empty() && text[0] == '-' && text.find_first_not_of("0.", 1) == std::string::npos) text.erase(0, 1);
  return text;
}

std::string Printf(const char* format, int precision, double n) {
  const int len = std::snprintf(nullptr, 0, format, precision, n);
  if (len <= 0) return std::string();
  std::string out(static_cast<size_t>(len) + 1, '\0');
  std::snprintf(out.data(), out.size(), format, precision, n);
  out.resize(static_cast<size_t>(len));
  return out;
}

std::string NumberText(const xb::Value& v) {
  const double n = v.num();
  const int decimals = v.decimals();
  if (std::isfinite(n) && decimals > 0) {
    return PadLeft(DropNegativeZero(Printf("%.*f", decimals, n)), 10);
  }
  // Whole numbers with all their digits (beyond 999,999,999 they fill the ten
  // places and more), as long as every digit is exact.
  if (std::isfinite(n) && n == std::trunc(n) && std::fabs(n) < 1e15) {
    return PadLeft(DropNegativeZero(Printf("%.*f", 0, n)), 10);
  }
  char buf[64];
  const auto result = std::to_chars(buf, buf + sizeof buf, n);
  if (result.ec != std::errc()) return "*";
  return PadLeft(DropNegativeZero(std::string(buf, result.ptr)), 10);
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
  AppendLine(path, LogLine(LocalNow(), items));
}

std::string ProgramFilePath(std::string_view name) { return fs::Join(fs::ProgramFolder(), std::string(name)); }

void LOGFILE(std::string_view name, const std::vector<std::string>& items) {
  // The line is complete before the file is touched.
  const std::string line = LogLine(LocalNow(), items);
  AppendLine(ProgramFilePath(name), line);
}

void LOGFILE_OTVORI(const std::string& path, const xb::Value& /*ignored*/) {
  CreateWhenMissing(path);
  const int fd = OpenExistingForWriting(path);
  if (fd >= 0) close(fd);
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
