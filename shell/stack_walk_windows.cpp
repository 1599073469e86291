#include <windows.h>
#include <dbghelp.h>

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "shell/windows_shell.h"

namespace kv::win {

namespace {

std::string Readable(const char* symbol) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(symbol, nullptr, nullptr, &status),
                                                         &std::free);
  return status == 0 && demangled ? demangled.get() : symbol;
}

// The symbol handler, set up once, when the first report needs it; it reads
// the symbols and the debug information the program file carries.
bool Symbols() {
  static const bool ready = [] {
    SymSetOptions(SymGetOptions() | SYMOPT_LOAD_LINES | SYMOPT_DEFERRED_LOADS);
    return SymInitialize(GetCurrentProcess(), nullptr, TRUE) != FALSE;
  }();
  return ready;
}

std::string ModuleAndOffset(DWORD64 address) {
  HMODULE module = nullptr;
  char name[MAX_PATH] = "??";
  if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCSTR>(address), &module) &&
      GetModuleFileNameA(module, name, sizeof name) > 0) {
    const char* base = name;
    for (const char* p = name; *p; ++p) {
      if (*p == '\\' || *p == '/') base = p + 1;
    }
    char text[MAX_PATH + 32];
    std::snprintf(text, sizeof text, "%s+0x%llx", base,
                  static_cast<unsigned long long>(address - reinterpret_cast<DWORD64>(module)));
    return text;
  }
  char text[32];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(address));
  return text;
}

}  // namespace

std::string StackWalk() {
  void* frames[62];
  // Frame 0 is this function, frame 1 its caller (the error report's CallChain).
  const USHORT count = RtlCaptureStackBackTrace(2, 62, frames, nullptr);
  const bool symbols = Symbols();
  const HANDLE process = GetCurrentProcess();
  std::string chain;
  for (USHORT i = 0; i < count; ++i) {
    // The return address lies after the call; the call's own line is one byte back.
    const DWORD64 address = reinterpret_cast<DWORD64>(frames[i]);
    const DWORD64 call = address - 1;
    chain += "Called from ";
    alignas(SYMBOL_INFO) char buffer[sizeof(SYMBOL_INFO) + 512];
    auto* symbol = reinterpret_cast<SYMBOL_INFO*>(buffer);
    symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
    symbol->MaxNameLen = 511;
    DWORD64 displacement = 0;
    if (symbols && SymFromAddr(process, call, &displacement, symbol)) {
      chain += Readable(symbol->Name);
    } else {
      chain += ModuleAndOffset(address);
    }
    IMAGEHLP_LINE64 line{};
    line.SizeOfStruct = sizeof line;
    DWORD column = 0;
    if (symbols && SymGetLineFromAddr64(process, call, &column, &line) && line.FileName != nullptr) {
      chain += " (" + std::string(line.FileName) + ":" + std::to_string(line.LineNumber) + ")";
    }
    chain += "\n";
  }
  return chain;
}

}  // namespace kv::win
