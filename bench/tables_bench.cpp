// korvalt-bench tables [--records N]: the table engine against copying the files.
//
// Generates a table of N records (1,000,000 by default; 199 bytes each: C, N
// and D fields and a memo on every tenth record, every tenth record deleted)
// with its DBT file, then measures in one run:
//   (a) convert: every C and M field of every record converted in place the
//       way the conversion job does it (7-bit letters to code page 852);
//   (b) pack: the deleted records removed and the memo file compacted;
//   (c) the baseline: `cp --reflink=never` of the same two files.
// The copy and the conversion are each the best of three runs (the files warm
// in the page cache for all); the pack runs once, on the converted table.
// Prints tables.convert and tables.pack as ratios to (c), and the peak memory
// of (a) and (b).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>

#include "bench/bench.h"
#include "bench/sample_text.h"
#include "engine/letters.h"
#include "platform/base/coding.h"
#include "platform/base/number_text.h"
#include "platform/xbase/dbf/byte_map.h"
#include "platform/xbase/dbf/dbf_format.h"
#include "platform/xbase/dbf/table.h"

namespace kv::bench {
namespace {

using xb::dbf::FieldDesc;

FieldDesc Field(const char* name, char type, uint32_t len, uint8_t dec = 0) {
  FieldDesc f;
  f.name = name;
  f.type = type;
  f.len = len;
  f.dec = dec;
  return f;
}

void WriteAll(FILE* f, const char* p, size_t n) {
  if (std::fwrite(p, 1, n, f) != n) throw std::runtime_error("write failed");
}

void Generate(const std::string& dir, uint32_t records) {
  const std::vector<FieldDesc> fields = {
      Field("ID", 'N', 8),      Field("NAZIV", 'C', 40), Field("ADRESA", 'C', 60),
      Field("GRAD", 'C', 30),   Field("IZNOS", 'N', 12, 2), Field("DATUM", 'D', 8),
      Field("OPIS", 'C', 30),   Field("NAPOMENA", 'M', 10)};
  FILE* dbf = std::fopen((dir + "/T.DBF").c_str(), "wb");
  FILE* dbt = std::fopen((dir + "/T.DBT").c_str(), "wb");
  if (!dbf || !dbt) throw std::runtime_error("cannot create the bench files");
  const std::string header = xb::dbf::BuildHeader(xb::dbf::kVersionDbt, fields, records, 2026, 12, 15);
  WriteAll(dbf, header.data(), header.size());
  std::mt19937 rng(4242);
  uint64_t next_block = 1;
  std::string memo_header(512, '\0');
  memo_header[5] = 2;
  WriteAll(dbt, memo_header.data(), memo_header.size());
  std::string rec;
  char num[64];
  for (uint32_t r = 1; r <= records; ++r) {
    rec.clear();
    rec += r % 10 == 5 ? '*' : ' ';
    std::snprintf(num, sizeof num, "%8u", r);
    rec += num;
    rec += SampleText(rng, 40 - rng() % 15);
    rec.resize(1 + 8 + 40, ' ');
    rec += SampleText(rng, 60);
    rec += SampleText(rng, 30 - rng() % 20);
    rec.resize(1 + 8 + 40 + 60 + 30, ' ');
    rec += base::FormatFixed((static_cast<double>(rng() % 2000000) - 1000000) / 100, 12, 2);
    std::snprintf(num, sizeof num, "%04u%02u%02u", static_cast<unsigned>(1990 + rng() % 35), static_cast<unsigned>(1 + rng() % 12), static_cast<unsigned>(1 + rng() % 28));
    rec += num;
    rec += SampleText(rng, 30);
    if (r % 10 == 0) {
      const std::string memo = SampleText(rng, 100 + rng() % 600);
      std::snprintf(num, sizeof num, "%10llu", static_cast<unsigned long long>(next_block));
      rec += num;
      std::string bytes = memo + "\x1A\x1A";
      bytes.resize((memo.size() + 1 + 511) / 512 * 512, '\0');
      next_block += bytes.size() / 512;
      WriteAll(dbt, bytes.data(), bytes.size());
    } else {
      rec += std::string(10, ' ');
    }
    WriteAll(dbf, rec.data(), rec.size());
  }
  WriteAll(dbf, "\x1A", 1);
  base::EncodeLe32(memo_header, 0, static_cast<uint32_t>(next_block));
  if (std::fseek(dbt, 0, SEEK_SET) != 0) throw std::runtime_error("seek failed");
  WriteAll(dbt, memo_header.data(), 4);
  if (std::fclose(dbf) != 0 || std::fclose(dbt) != 0) throw std::runtime_error("close failed");
}

// What the conversion job does to a table: every C and M field through the
// letter exchange as a byte table, in place (Table::MapText); to code page 852,
// or back to the 7-bit form.
void ConvertAll(const std::string& path, bool to_852) {
  std::string all(256, '\0');
  for (size_t b = 0; b < all.size(); ++b) all[b] = static_cast<char>(b);
  const xb::dbf::ByteMap map(to_852 ? YUSK2LATIN(all) : KORVALT(all));
  auto t = xb::Table::Open(path, cp::CodePage::k852);
  std::vector<int> fields;
  for (int f = 1; f <= t->FieldCount(); ++f) {
    if (t->FieldType(f) == 'C' || t->FieldType(f) == 'M') fields.push_back(f);
  }
  for (t->GoTop(); !t->Eof(); t->Skip()) {
    for (int f : fields) t->MapText(f, map);
  }
  t->Close();
}

void PackAll(const std::string& path) {
  auto t = xb::Table::Open(path, cp::CodePage::k852);
  t->Pack();
  t->Close();
}

int RunTables(int argc, char** argv) {
  uint32_t records = 1000000;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--records") == 0 && i + 1 < argc) {
      records = static_cast<uint32_t>(std::stoul(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: korvalt-bench tables [--records N]\n");
      return 2;
    }
  }
  const ScratchDir scratch_dir("tables");
  const std::string& dir = scratch_dir.path();
  Generate(dir, records);
  const std::string copy = "cp --reflink=never " + dir + "/T.DBF " + dir + "/C.DBF && cp --reflink=never " +
                           dir + "/T.DBT " + dir + "/C.DBT";
  // The best of three copies, the files warm in the page cache as for the engine.
  double base = 1e30;
  for (int i = 0; i < 3; ++i) {
    base = std::min(base, RunCommand(copy).seconds);
    RunCommand("rm -f " + dir + "/C.DBF " + dir + "/C.DBT");
  }
  // The best of three conversions too, there and back and there again, so
  // that each one changes the same bytes.
  Measured convert;
  convert.seconds = 1e30;
  for (int i = 0; i < 3; ++i) {
    const Measured m = RunInChild([&] { ConvertAll(dir + "/T.DBF", i % 2 == 0); });
    convert.seconds = std::min(convert.seconds, m.seconds);
    convert.peak_mib = std::max(convert.peak_mib, m.peak_mib);
  }
  // For reading the pack's figure: the same copy made durable, as the pack's
  // files must be before they take the tables' names.
  double synced = 1e30;
  for (int i = 0; i < 3; ++i) {
    synced = std::min(synced, RunCommand(copy + " && sync " + dir + "/C.DBF " + dir + "/C.DBT").seconds);
    RunCommand("rm -f " + dir + "/C.DBF " + dir + "/C.DBT");
  }
  const Measured pack = RunInChild([&] { PackAll(dir + "/T.DBF"); });
  PrintRatio("tables.convert", convert.seconds / base);
  PrintRatio("tables.pack", pack.seconds / base);
  PrintValue("tables.convert.peak_mib", convert.peak_mib, "MiB");
  PrintValue("tables.pack.peak_mib", pack.peak_mib, "MiB");
  PrintValue("tables.copy.ms", base * 1000, "ms");
  PrintValue("tables.copy_synced.ms", synced * 1000, "ms");
  PrintValue("tables.convert.ms", convert.seconds * 1000, "ms");
  PrintValue("tables.pack.ms", pack.seconds * 1000, "ms");
  return 0;
}

const bool registered = Register("tables", RunTables);

}  // namespace
}  // namespace kv::bench
