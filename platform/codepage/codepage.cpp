/*
 * Upper- and lower-cases text and orders sort keys for code pages 437 and 852. The page used by
 * default is a process-wide atomic, which a ThreadPage object overrides for the current thread
 * only until it goes out of scope. Case tables and key weights are built once on first use, from
 * ASCII rules plus the five Croatian letter pairs for 852. Upper and Lower copy the text and map
 * it byte for byte through a table row. CompareKeys compares byte weights.
 */
#include "platform/codepage/codepage.h"

#include <atomic>
#include <optional>

#include "platform/base/ascii.h"
#include "platform/base/croatian.h"

namespace kv::cp {

namespace {

// Process-wide page, 437 until SetCurrent; atomic so threads can read and set it without a lock.
std::atomic<CodePage> g_current{CodePage::k437};
// A work on a thread of its own sets its page here, never the process's.
thread_local std::optional<CodePage> t_page;

// Row 0 serves 437 and row 1 serves 852; each row covers all 256 byte values, so no lookup goes
// out of range.
struct CaseTables {
  unsigned char upper[2][256];
  unsigned char lower[2][256];
};

const CaseTables& Tables() {
  // A function-local static is initialized once, and the language guarantees that first
  // initialization is thread-safe.
  static const CaseTables tables = [] {
    CaseTables t{};
    for (int page = 0; page < 2; ++page) {
      for (int b = 0; b < 256; ++b) {
        t.upper[page][b] = static_cast<unsigned char>(base::AsciiUpper(static_cast<char>(b)));
        t.lower[page][b] = static_cast<unsigned char>(base::AsciiLower(static_cast<char>(b)));
      }
    }
    // 852 raises the five small Croatian letters too.
    for (int i = 0; i < 5; ++i) {
      // Only row 1 gets the Croatian pairs; under 437 those bytes map as the ASCII rules leave
      // them.
      t.upper[1][base::kCroatianSmall[i].cp852] = base::kCroatianCapitals[i].cp852;
      t.lower[1][base::kCroatianCapitals[i].cp852] = base::kCroatianSmall[i].cp852;
    }
    return t;
  }();
  return tables;
}

// Any page other than 852 uses row 0.
int Index(CodePage page) { return page == CodePage::k852 ? 1 : 0; }

std::string Map(std::string_view text, const unsigned char* table) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(table[static_cast<unsigned char>(c)]);
  return out;
}

Weights MakeByteOrder() {
  Weights w{};
  for (int b = 0; b < 256; ++b) w[b] = static_cast<uint8_t>(b);
  return w;
}

// Croatian order: 00-40; A B C Č Ć D Đ E .. S Š T .. Z Ž; 5B-60; the same in
// small letters; then every other byte in byte order.
Weights MakeCroatianOrder() {
  Weights w{};
  bool placed[256] = {};
  int next = 0;
  // Each byte is given the next weight once, so the weights are distinct and the order is total.
  auto put = [&](int b) {
    w[b] = static_cast<uint8_t>(next++);
    placed[b] = true;
  };
  for (int b = 0x00; b <= 0x40; ++b) put(b);
  // Each Croatian letter (in alphabetical order) right after its plain letter.
  auto letters = [&](char first, const base::CroatianLetter (&cr)[5]) {
    size_t next_cr = 0;
    for (char c = first; c < first + 26; ++c) {
      put(static_cast<unsigned char>(c));
      while (next_cr < 5 && base::AsciiUpper(cr[next_cr].ascii) == base::AsciiUpper(c)) put(cr[next_cr++].cp852);
    }
  };
  letters('A', base::kCroatianCapitals);
  // This punctuation comes after Ž, so '[' sorts after every capital, and every small letter sorts
  // after it.
  for (int b = 0x5B; b <= 0x60; ++b) put(b);
  letters('a', base::kCroatianSmall);
  for (int b = 0x7B; b <= 0xFF; ++b) {
    if (!placed[b]) put(b);
  }
  return w;
}

}  // namespace

std::string_view Name(CodePage page) { return page == CodePage::k852 ? "852" : "437"; }

void SetCurrent(CodePage page) { g_current.store(page); }
// A ThreadPage on this thread wins over the process page.
CodePage Current() { return t_page ? *t_page : g_current.load(); }

// Saves the thread's previous setting and restores it in the destructor, so nested scopes unwind
// to the right page when destroyed in reverse order.
ThreadPage::ThreadPage(CodePage page) : was_(t_page) { t_page = page; }
ThreadPage::~ThreadPage() { t_page = was_; }

unsigned char UpperByte(unsigned char c, CodePage page) { return Tables().upper[Index(page)][c]; }

std::string Upper(std::string_view text, CodePage page) { return Map(text, Tables().upper[Index(page)]); }
std::string Upper(std::string_view text) { return Upper(text, Current()); }
std::string Lower(std::string_view text, CodePage page) { return Map(text, Tables().lower[Index(page)]); }
std::string Lower(std::string_view text) { return Lower(text, Current()); }

const Weights& KeyWeights(CodePage page) {
  static const Weights byte_order = MakeByteOrder();
  static const Weights croatian = MakeCroatianOrder();
  // Under 437 the weights are the byte values, so CompareKeys is then a plain unsigned byte
  // comparison.
  return page == CodePage::k852 ? croatian : byte_order;
}

int CompareKeys(std::string_view a, std::string_view b, CodePage page) {
  const Weights& w = KeyWeights(page);
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const int wa = w[static_cast<unsigned char>(a[i])];
    const int wb = w[static_cast<unsigned char>(b[i])];
    // Only the sign is meaningful; the value is a weight difference, such as -3.
    if (wa != wb) return wa - wb;
  }
  // When one key is a prefix of the other, the shorter sorts first: "AB" before "ABC".
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace kv::cp
