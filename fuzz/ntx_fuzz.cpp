// Opens arbitrary bytes as an NTX index on a small fixed table and walks it:
// every failure must be an xb::Error, and no input may crash or hang.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "engine/keyfuncs.h"
#include "platform/base/coding.h"
#include "platform/codepage/codepage.h"
#include "platform/xbase/core/error.h"
#include "platform/xbase/dbf/table.h"
#include "platform/xbase/ntx/ntx_index.h"
#include "platform/xbase/ntx/ntx_reader.h"

namespace {


// NAZIV C 10, IZNOS N 8,2, DATUM D, AKTIVAN L; three records, one deleted.
std::string SmallTable() {
  struct F {
    const char* name;
    char type;
    uint8_t len, dec;
  } fields[] = {{"NAZIV", 'C', 10, 0}, {"IZNOS", 'N', 8, 2}, {"DATUM", 'D', 8, 0}, {"AKTIVAN", 'L', 1, 0}};
  const uint16_t header_len = 32 + 32 * 4 + 1;
  const uint16_t record_len = 1 + 10 + 8 + 8 + 1;
  std::string b(32, '\0');
  b[0] = 0x03;
  b[1] = 124;
  b[2] = 12;
  b[3] = 15;
  b[4] = 3;
  kv::base::EncodeLe16(b, 8, header_len);
  kv::base::EncodeLe16(b, 10, record_len);
  for (const F& f : fields) {
    std::string d(32, '\0');
    d.replace(0, std::string(f.name).size(), f.name);
    d[11] = f.type;
    d[16] = char(f.len);
    d[17] = char(f.dec);
    b += d;
  }
  b += '\x0D';
  b += " Zagreb       1234.5020240131T";
  b += "*\xAC" "a\x9F" "ak        -12.5019991231F";
  b += " [uma          0.00        ?";
  b += '\x1A';
  return b;
}

struct Fixture {
  std::string dir;
  std::string ntx;
  std::unique_ptr<kv::xb::Table> table;

  Fixture() {
    char tmpl[] = "/tmp/ntx-fuzz-XXXXXX";
    dir = mkdtemp(tmpl);
    std::ofstream(dir + "/T.DBF", std::ios::binary) << SmallTable();
    ntx = dir + "/T.NTX";
    kv::RegisterPublicFunctions();
    kv::cp::SetCurrent(kv::cp::CodePage::k852);
    table = kv::xb::Table::Open(dir + "/T.DBF", kv::cp::CodePage::k852);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Fixture fx;
  {
    std::ofstream out(fx.ntx, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  try {
    auto idx = kv::xb::ntx::Index::Open(*fx.table, fx.ntx);
    // The walk itself, key by key, as far as the file goes.
    struct Fd {
      int fd;
      ~Fd() {
        if (fd >= 0) close(fd);
      }
    } fd{open(fx.ntx.c_str(), O_RDONLY | O_CLOEXEC)};
    kv::xb::ntx::Reader r(fd.fd, fx.ntx);
    size_t n = 0;
    for (bool ok = r.First(); ok && n < 1000000; ok = r.Next()) ++n;
  } catch (const kv::xb::Error&) {
  }
  return 0;
}
