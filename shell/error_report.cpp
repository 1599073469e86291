#include "shell/error_report.h"

#ifdef _WIN32
#include <QFile>
#else
#include <backtrace.h>
#include <cxxabi.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "engine/exit_control.h"
#include "platform/codepage/unicode.h"
#include "platform/fs/files.h"
#include "shell/msgt.h"
#ifdef _WIN32
#include "shell/windows_shell.h"
#endif

namespace kv {

namespace {

std::string HtmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '\n': out += "<br>\n"; break;
      case '\r': break;
      default: out += c;
    }
  }
  return out;
}

std::string Now() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
#ifdef _WIN32
  localtime_s(&tm, &t);
#else
  localtime_r(&t, &tm);
#endif
  char buf[32];
  std::strftime(buf, sizeof buf, "%d.%m.%y %H:%M:%S", &tm);
  return buf;
}

#ifndef _WIN32
bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

void PassOverError(void*, const char*, int) {}

backtrace_state* Symbols() {
  // The program's own file, read once, when the first report needs it.
  static backtrace_state* state = backtrace_create_state(nullptr, /*threaded=*/0, PassOverError, nullptr);
  return state;
}

std::string Readable(const char* symbol) {
  if (symbol == nullptr) return "??";
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(symbol, nullptr, nullptr, &status),
                                                         &std::free);
  return status == 0 && demangled ? demangled.get() : symbol;
}

void AddSymbol(void* data, uintptr_t, const char* symbol, uintptr_t, uintptr_t) {
  if (symbol != nullptr) *static_cast<std::string*>(data) += Readable(symbol);
}

// One line a frame (an inlined call is a frame of its own): the function,
// and its file and line where the build recorded them.
int AddFrame(void* data, uintptr_t pc, const char* file, int line, const char* function) {
  std::string& chain = *static_cast<std::string*>(data);
  if (pc == static_cast<uintptr_t>(-1)) return 0;  // the end of the stack
  chain += "Called from ";
  if (function != nullptr) {
    chain += Readable(function);
  } else {
    // No debug information: the symbol table still names the function.
    const size_t before = chain.size();
    backtrace_syminfo(Symbols(), pc, AddSymbol, PassOverError, &chain);
    if (chain.size() == before) {
      char address[32];
      std::snprintf(address, sizeof address, "0x%zx", static_cast<size_t>(pc));
      chain += address;
    }
  }
  if (file != nullptr) chain += " (" + std::string(file) + ":" + std::to_string(line) + ")";
  chain += "\n";
  return 0;
}
#endif

}  // namespace

std::string DescribeError(const xb::Error& e) {
  std::string text = "Error " + e.subsystem + "/" + std::to_string(e.gen_code);
  if (e.sub_code) text += "/" + std::to_string(e.sub_code);
  text += "  " + cp::ToUtf8(e.description, cp::Encoding::kCp852);
  if (!e.operation.empty()) text += ": " + e.operation;
  if (!e.filename.empty()) text += " (" + e.filename + ")";
  return text;
}

[[gnu::noinline]] std::string CallChain() {  // its frame is the one the walk skips
#ifdef _WIN32
  return win::WalkedCallChain();
#else
  std::string chain;
  // Frame 0 is this function itself.
  if (Symbols() != nullptr) backtrace_full(Symbols(), /*skip=*/1, AddFrame, PassOverError, &chain);
  return chain;
#endif
}

bool AppendErrorLog(const std::string& folder, const std::string& error_text,
                    const std::string& chain) {
  const std::string path = fs::Join(folder, "ErrorLog.htm");
  if (fs::FileExists(path) && fs::IsReadOnly(path)) return false;
  const bool fresh = !fs::FileExists(path);
#ifdef _WIN32
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
#else
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
#endif
  std::string html;
  if (fresh) html += "<html><head><meta charset=\"utf-8\"><title>Error Log</title></head><body>\n";
  html += "<hr>\n<p><b>Date:</b> " + HtmlEscape(Now()) + "</p>\n";
  html += "<p><b>Error:</b> " + HtmlEscape(error_text) + "</p>\n";
  html += "<p><b>Call chain:</b><br>\n" + HtmlEscape(chain) + "</p>\n";
#ifdef _WIN32
  const bool ok = file.write(html.data(), qint64(html.size())) == qint64(html.size());
  file.close();
  return ok && file.error() == QFileDevice::NoError;
#else
  const bool ok = WriteAll(fd, html);
  ::close(fd);
  return ok;
#endif
}

void ReportUncaughtError(const std::string& error_text) {
  static bool reporting = false;
  if (!reporting) {
    reporting = true;
    const std::string chain = CallChain();
    AppendErrorLog(fs::ProgramFolder(), error_text, chain);
    try {
      ShowStopBox(error_text + "\n\n" + chain, "Program Error");
    } catch (...) {
    }
  }
  // Every window goes without its release handler; the tables are closed all
  // the same, then the process ends at once.
  EndProcess();
}

}  // namespace kv
