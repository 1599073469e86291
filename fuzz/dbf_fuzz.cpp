// Opening and walking arbitrary table and memo bytes must never crash or hang.
//
// Input: two bytes LE give the length of the table part; the table part becomes
// X.DBF, the rest X.DBT and X.FPT. Bit 0 of a third byte asks for the fields to
// be written back, bit 1 for a pack.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "platform/base/coding.h"
#include "platform/xbase/core/error.h"
#include "platform/xbase/dbf/table.h"

namespace {

const std::string& Folder() {
  static const std::string folder = [] {
    std::string tmpl = "/tmp/korvalt-dbf-fuzz-XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) abort();
    return tmpl;
  }();
  return folder;
}

void Write(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const size_t split = std::min<size_t>(kv::base::DecodeLe16(reinterpret_cast<const char*>(data)), size - 3);
  const uint8_t flags = data[2];
  const uint8_t* dbf = data + 3;
  const uint8_t* memo = dbf + split;
  const size_t memo_size = size - 3 - split;
  const std::string dir = Folder();
  Write(dir + "/X.DBF", dbf, split);
  Write(dir + "/X.DBT", memo, memo_size);
  Write(dir + "/X.FPT", memo, memo_size);
  try {
    auto t = kv::xb::Table::Open(dir + "/X.DBF", kv::cp::CodePage::k852);
    for (t->GoTop(); !t->Eof(); t->Skip()) {
      (void)t->Deleted();
      for (int f = 1; f <= t->FieldCount(); ++f) {
        (void)t->RawField(f);
        try {
          const kv::xb::Value v = t->GetField(f);
          if (flags & 1) t->PutField(f, v);
        } catch (const kv::xb::Error&) {
          // A damaged memo block or an unwritable value: the next field.
        }
      }
    }
    t->Skip(-1);
    t->GoTo(t->RecCount() / 2 + 1);
    if (flags & 2) t->Pack();
    t->Close();
  } catch (const kv::xb::Error&) {
  }
  return 0;
}
