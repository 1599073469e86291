#include <windows.h>

#include <cxxabi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "shell/windows_shell.h"

namespace kv::win {

namespace {

std::string Readable(const std::string& symbol) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> demangled(
      abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status), &std::free);
  return status == 0 && demangled ? demangled.get() : symbol;
}

struct FunctionSymbol {
  uint32_t rva;  // relative to the module's base
  std::string name;
};

uint32_t U32(const std::vector<char>& b, size_t at) {
  uint32_t v = 0;
  if (at + 4 <= b.size()) std::memcpy(&v, b.data() + at, 4);
  return v;
}
uint16_t U16(const std::vector<char>& b, size_t at) {
  uint16_t v = 0;
  if (at + 2 <= b.size()) std::memcpy(&v, b.data() + at, 2);
  return v;
}

// The functions of the COFF symbol table that the linker leaves in the program
// file (the system's symbol handler reads only its own debug formats), sorted
// by address. Empty when the file carries none.
std::vector<FunctionSymbol> ReadFunctionSymbols(HMODULE module) {
  std::vector<FunctionSymbol> functions;
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return functions;
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  const std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const uint32_t pe = U32(file, 0x3C);
  if (file.size() < 0x40 || U32(file, pe) != 0x00004550) return functions;  // "PE\0\0"
  const size_t coff = pe + 4;
  const uint16_t section_count = U16(file, coff + 2);
  const uint32_t symbol_table = U32(file, coff + 8);
  const uint32_t symbol_count = U32(file, coff + 12);
  const size_t sections = coff + 20 + U16(file, coff + 16);
  const size_t strings = size_t(symbol_table) + size_t(symbol_count) * 18;
  if (symbol_table == 0 || strings > file.size()) return functions;
  for (uint32_t i = 0; i < symbol_count; ++i) {
    const size_t at = size_t(symbol_table) + size_t(i) * 18;
    const int16_t section = int16_t(U16(file, at + 12));
    const uint16_t type = U16(file, at + 14);
    const uint8_t storage = uint8_t(file[at + 16]);
    const uint8_t aux = uint8_t(file[at + 17]);
    if ((type & 0x30) == 0x20 && section > 0 && section <= section_count && (storage == 2 || storage == 3)) {
      std::string name;
      if (U32(file, at) == 0) {
        const size_t offset = strings + U32(file, at + 4);
        if (offset < file.size()) name = std::string(file.data() + offset, strnlen(file.data() + offset, file.size() - offset));
      } else {
        name = std::string(file.data() + at, strnlen(file.data() + at, 8));
      }
      const uint32_t section_rva = U32(file, sections + size_t(section - 1) * 40 + 12);
      functions.push_back({section_rva + U32(file, at + 8), std::move(name)});
    }
    i += aux;
  }
  std::sort(functions.begin(), functions.end(),
            [](const FunctionSymbol& a, const FunctionSymbol& b) { return a.rva < b.rva; });
  return functions;
}

// The program's own functions, read once, when the first report needs them.
const std::vector<FunctionSymbol>& ProgramFunctions() {
  static const std::vector<FunctionSymbol> functions = ReadFunctionSymbols(GetModuleHandleW(nullptr));
  return functions;
}

struct Place {
  HMODULE module = nullptr;
  uint64_t offset = 0;
  std::string module_name;
};

// The module whose image holds `address`; false for an address in none.
bool Locate(const void* address, Place& place) {
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<LPCWSTR>(address), &place.module)) {
    return false;
  }
  const auto base = reinterpret_cast<const char*>(place.module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const auto at = reinterpret_cast<const char*>(address);
  if (at < base || at >= base + nt->OptionalHeader.SizeOfImage) return false;
  place.offset = uint64_t(at - base);
  char name[MAX_PATH] = "";
  GetModuleFileNameA(place.module, name, sizeof name);
  const char* last = name;
  for (const char* p = name; *p; ++p) {
    if (*p == '\\' || *p == '/') last = p + 1;
  }
  place.module_name = last;
  return true;
}

}  // namespace

std::string WalkedCallChain() {
  void* frames[62];
  // Frame 0 is this function, frame 1 its caller (the error report's CallChain).
  const USHORT count = RtlCaptureStackBackTrace(2, 62, frames, nullptr);
  const HMODULE program = GetModuleHandleW(nullptr);
  std::string chain;
  for (USHORT i = 0; i < count; ++i) {
    Place place;
    if (!Locate(frames[i], place)) break;  // beyond the thread's first frame
    chain += "Called from ";
    // A return address lies after its call: the call itself is one byte back.
    const uint64_t call = place.offset - 1;
    const std::vector<FunctionSymbol>& functions = ProgramFunctions();
    auto next = std::upper_bound(functions.begin(), functions.end(), call,
                                 [](uint64_t rva, const FunctionSymbol& f) { return rva < f.rva; });
    if (place.module == program && next != functions.begin()) {
      chain += Readable(std::prev(next)->name);
    } else {
      char text[32];
      std::snprintf(text, sizeof text, "+0x%llx", static_cast<unsigned long long>(place.offset));
      chain += place.module_name + text;
    }
    chain += "\n";
  }
  return chain;
}

}  // namespace kv::win
