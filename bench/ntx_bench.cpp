// korvalt-bench ntx [--big]: index rebuilds on a generated table against GNU
// sort of the same keys.
//
// Cases: UPPER(NAME) in 437 mode and YU_INDEX(NAME) in 852 mode over a
// 1,000,000-record table with a C(40) NAME; with --big, UPPER(NAME) over
// 10,000,000 records, which sorts in runs on disk above the memory budget.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>

#include "bench/bench.h"
#include "engine/keyfuncs.h"
#include "platform/codepage/codepage.h"
#include "platform/xbase/dbf/table.h"
#include "platform/xbase/ntx/ntx_builder.h"
#include "platform/xbase/ntx/ntx_index.h"

namespace kv::bench {
namespace {

constexpr int kNameLen = 40;

// Syllables in the 7-bit form and with 852 letters, drawn into names of one
// to five syllables, padded to the field width.
const char* const kSyllables[] = {
    "ko", "va", "lj", "ni", "ca", "\x9F" "e", "\x86" "i", "\xD0" "a", "\xE7" "u", "\xA7" "i",
    "ma", "re", "to", "pu", "la", "dr", "ag", "an", "ov", "i\x9F", "ze", "sk", "po", "st",
    "ba", "nj", "ek", "or", "ul", "Iv", "Pe", "Ma", "\xAC" "a", "\xE6" "i", "Ko", "Ze", " "};

std::string MakeName(std::mt19937& rng) {
  std::string n;
  const int parts = 1 + int(rng() % 5);
  for (int i = 0; i < parts; ++i) n += kSyllables[rng() % (sizeof kSyllables / sizeof *kSyllables)];
  if (rng() % 4 == 0) n.append(" ").append(std::to_string(rng() % 1000));
  n.resize(kNameLen, ' ');
  return n;
}

void WriteAll(FILE* f, const std::string& s) {
  if (std::fwrite(s.data(), 1, s.size(), f) != s.size()) throw std::runtime_error("write failed");
}


// Writes the table and the two key files (UPPER in 437, YU_INDEX in 852),
// streaming, so the generator's memory stays small.
void Generate(const std::string& dir, uint32_t records) {
  FILE* dbf = std::fopen((dir + "/T.DBF").c_str(), "wb");
  FILE* up = std::fopen((dir + "/upper.txt").c_str(), "wb");
  FILE* yu = std::fopen((dir + "/yu.txt").c_str(), "wb");
  if (!dbf || !up || !yu) throw std::runtime_error("cannot create the bench files");
  WriteAll(dbf, xb::dbf::BuildHeader(xb::dbf::kVersionPlain, {{"NAME", 'C', kNameLen}}, records, 2024, 12, 15));
  std::mt19937 rng(12345);
  std::string rec, ku, ky;
  for (uint32_t r = 0; r < records; ++r) {
    const std::string name = MakeName(rng);
    rec = " " + name;
    WriteAll(dbf, rec);
    ku = cp::Upper(name, cp::CodePage::k437);
    ku += '\n';
    WriteAll(up, ku);
    ky = cp::Upper(name, cp::CodePage::k852);
    ky += '\n';
    WriteAll(yu, ky);
  }
  WriteAll(dbf, "\x1A");
  std::fclose(dbf);
  std::fclose(up);
  std::fclose(yu);
}

// An empty index on `key`, as the business application would leave one.
void MakeIndex(const std::string& path, const std::string& key) {
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + path);
  xb::ntx::Builder b(fd, path, xb::ntx::NewHeader(key, "", kNameLen, 0, false, false));
  b.Finish();
  close(fd);
}

Measured Rebuild(const std::string& dir, const std::string& key, cp::CodePage page) {
  const std::string ntx = dir + "/T.NTX";
  MakeIndex(ntx, key);
  return RunInChild([&] {
    CKODSTRANA = cp::Name(page);
    RegisterPublicFunctions();
    cp::SetCurrent(page);
    auto table = xb::Table::Open(dir + "/T.DBF", page);
    auto idx = xb::ntx::Index::Open(*table, ntx);
    idx->Rebuild();
  });
}

Measured Sort(const std::string& dir, const std::string& keys) {
  return RunCommand("LC_ALL=C sort --parallel=1 -o '" + dir + "/sorted.txt' '" + dir + "/" + keys + "'");
}

void Case(const std::string& name, const std::string& dir, const std::string& key, cp::CodePage page,
          const std::string& keys_file) {
  const Measured base = Sort(dir, keys_file);
  const Measured ours = Rebuild(dir, key, page);
  PrintRatio(name, ours.seconds / base.seconds);
  PrintValue(name + ".peak_mib", ours.peak_mib, "MiB");
  PrintValue(name + ".seconds", ours.seconds, "s");
  PrintValue(name + ".sort_seconds", base.seconds, "s");
}

int RunNtx(int argc, char** argv) {
  bool big = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--big") big = true;
  }
  const ScratchDir scratch_dir("ntx");
  const std::string& dir = scratch_dir.path();
  if (!big) {
    Generate(dir, 1000000);
    Case("ntx.upper", dir, "UPPER(NAME)", cp::CodePage::k437, "upper.txt");
    Case("ntx.yu_index", dir, "YU_INDEX(NAME)", cp::CodePage::k852, "yu.txt");
  } else {
    Generate(dir, 10000000);
    Case("ntx.big.upper", dir, "UPPER(NAME)", cp::CodePage::k437, "upper.txt");
  }
  return 0;
}

const bool registered = Register("ntx", RunNtx);

}  // namespace
}  // namespace kv::bench
