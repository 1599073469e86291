// korvalt-bench jobs: the conversion job end to end as /Q852 runs it (437 ->
// 852, packing and reindexing on) over a generated tree of 100 tables of
// 10,000 records (one in ten deleted, one in ten with a memo) with two index
// files each, through a window nobody sees, against a durable copy of the
// tree (`cp -r` and `sync`), in five rounds of copy then job. Prints
// jobs.q852 as the median round's ratio, and the job's peak memory; then the
// same with each stage of the job's pipeline turned off in turn (work ahead,
// batching, the closers), to show what each one is worth.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "bench/sample_text.h"
#include "engine/committer.h"
#include "engine/convert_job.h"
#include "engine/keyfuncs.h"
#include "engine/notices.h"
#include "engine/testing/null_window.h"
#include "platform/base/coding.h"
#include "platform/base/number_text.h"
#include "platform/codepage/codepage.h"
#include "platform/fs/files.h"
#include "platform/xbase/dbf/dbf_format.h"

namespace kv::bench {
namespace {

constexpr int kTables = 100;
constexpr uint32_t kRecords = 10000;


void Save(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
    throw std::runtime_error("cannot write " + path);
  }
}

std::string Right(const std::string& v, size_t len) { return std::string(len - v.size(), ' ') + v; }

// A keyless index file for `key`; the job's rebuild fills it.
void EmptyIndex(const std::string& path, const std::string& key, uint32_t key_size) {
  const uint32_t item = key_size + 8;
  uint32_t max = 1022 / (item + 2) - 1;
  max -= max % 2;
  std::string f(2048, '\0');
  base::EncodeLe16(f, 0, 6);
  base::EncodeLe16(f, 2, 1);
  base::EncodeLe32(f, 4, 1024);
  base::EncodeLe16(f, 12, item);
  base::EncodeLe16(f, 14, key_size);
  base::EncodeLe16(f, 18, max);
  base::EncodeLe16(f, 20, max / 2);
  f.replace(22, key.size(), key);
  for (uint32_t i = 0; i <= max; ++i) base::EncodeLe16(f, 1024 + 2 + 2 * i, 2 + 2 * (max + 1) + i * item);
  Save(path, f);
}

// NAZIV C 30, GRAD C 20, IZNOS N 10,2, DATUM D, NAPOMENA M (on every tenth
// record); every tenth record deleted (others than those with a memo); 7-bit
// text throughout.
void MakeTable(const std::string& stem, std::mt19937& rng) {
  struct F {
    const char* name;
    char type;
    int len, dec;
  } const fields[] = {{"NAZIV", 'C', 30, 0}, {"GRAD", 'C', 20, 0}, {"IZNOS", 'N', 10, 2},
                      {"DATUM", 'D', 8, 0},  {"NAPOMENA", 'M', 10, 0}};
  std::vector<xb::dbf::FieldDesc> descs;
  uint32_t reclen = 1;
  for (const auto& f : fields) {
    xb::dbf::FieldDesc d;
    d.name = f.name;
    d.type = f.type;
    d.len = static_cast<uint32_t>(f.len);
    d.dec = static_cast<uint8_t>(f.dec);
    reclen += d.len;
    descs.push_back(std::move(d));
  }
  const std::string h = xb::dbf::BuildHeader(xb::dbf::kVersionDbt, descs, kRecords, 2026, 12, 15);
  std::string body;
  body.reserve(static_cast<size_t>(kRecords) * reclen + 1);
  std::string memo(512, '\0');
  uint32_t next = 1;
  for (uint32_t r = 1; r <= kRecords; ++r) {
    body += r % 10 == 5 ? '*' : ' ';
    body += SampleText(rng, 30);
    body += SampleText(rng, 20);
    body += base::FormatFixed(static_cast<double>(rng() % 1000000) / 100.0, 10, 2);
    body += "2024" + std::string(r % 12 < 9 ? "0" : "") + std::to_string(r % 12 + 1) + "15";
    if (r % 10 == 0) {
      body += Right(std::to_string(next), 10);
      memo.resize(static_cast<size_t>(next) * 512, '\0');
      const std::string text = SampleText(rng, 100 + rng() % 600);
      memo += text + "\x1A\x1A";
      next += static_cast<uint32_t>((text.size() + 1 + 511) / 512);
    } else {
      body += std::string(10, ' ');
    }
  }
  body += '\x1A';
  base::EncodeLe32(memo, 0, next);
  base::EncodeLe16(memo, 4, 512);
  Save(stem + ".DBF", h + body);
  Save(stem + ".DBT", memo);
  EmptyIndex(stem + "_NA.NTX", "NAZIV", 30);
  EmptyIndex(stem + "_YU.NTX", "YU_INDEX(NAZIV)", 30);
}

void Generate(const std::string& root) {
  std::mt19937 rng(1234);
  for (int t = 0; t < kTables; ++t) {
    const std::string folder = root + "/D" + std::to_string(t / 20);
    mkdir(folder.c_str(), 0755);
    MakeTable(folder + "/T" + std::to_string(t), rng);
  }
}

// One way to run the job: the stages of its pipeline that are on.
struct Variant {
  std::string name;
  PipelineStages stages;
};

// Without switches: every stage on, then each one turned off in turn.
// `--no-ahead`, `--no-batching`, `--no-closers`: only the job with those
// turned off.
std::vector<Variant> VariantsOf(int argc, char** argv) {
  PipelineStages chosen;
  std::string off;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    bool* stage = a == "--no-ahead"       ? &chosen.ahead
                  : a == "--no-batching"  ? &chosen.batching
                  : a == "--no-closers"   ? &chosen.closers
                                          : nullptr;
    if (stage == nullptr) throw std::runtime_error("unknown switch " + a);
    *stage = false;
    off += (off.empty() ? "" : "_") + a.substr(5);
  }
  if (!off.empty()) return {{"jobs.q852.without_" + off, chosen}};
  std::vector<Variant> all{{"jobs.q852", {}}};
  for (auto [label, stage] : {std::pair{"ahead", &PipelineStages::ahead}, std::pair{"batching", &PipelineStages::batching},
                              std::pair{"closers", &PipelineStages::closers}}) {
    Variant v{std::string("jobs.q852.without_") + label, {}};
    v.stages.*stage = false;
    all.push_back(v);
  }
  return all;
}

int RunJobs(int argc, char** argv) {
  const std::vector<Variant> variants = VariantsOf(argc, argv);
  const ScratchDir scratch_dir("jobs");
  const std::string& scratch = scratch_dir.path();
  const std::string src = scratch + "/src";
  mkdir(src.c_str(), 0755);
  Generate(src);
  // The copy is made durable as the job makes its files.
  const std::string copy = "cp -r --reflink=never '" + src + "' '" + scratch + "/copy' && sync";
  RunCommand(copy);  // warms the caches
  const std::string work = scratch + "/copy";
  // A few rounds, each the copy then the job on that copy for every variant
  // in turn; the median round speaks for the run, so that one round that met
  // other work on the machine does not.
  constexpr int kRounds = 5;
  struct Round {
    double ratio, seconds, peak_mib;
  };
  std::vector<std::vector<Round>> rounds(variants.size());
  for (int round = 0; round < kRounds; ++round) {
    for (size_t v = 0; v < variants.size(); ++v) {
      RemoveTree(work);
      const double base = RunCommand(copy).seconds;
      const Measured ours = RunInChild([&] {
        fs::SetProgramFolderForTesting(scratch);
        RegisterPublicFunctions();
        cp::SetCurrent(cp::CodePage::k852);
        // The window of a batch run with /HIDE: nothing selected, options at their start values.
        kv::testing::NullWindow w;
        SetNotices(&w);
        for (int t = 0; t < kTables; ++t) {
          w.rows.push_back({std::to_string(t + 1),
                            work + "/D" + std::to_string(t / 20) + "/T" + std::to_string(t) + ".DBF", ""});
        }
        RADI(w, cp::CodePage::k852, variants[v].stages);
        for (const auto& row : w.rows) {
          if (row.status != "OK") throw std::runtime_error("a table was not converted: " + row.datoteka);
        }
      });
      rounds[v].push_back({ours.seconds / base, ours.seconds, ours.peak_mib});
    }
  }
  for (size_t v = 0; v < variants.size(); ++v) {
    std::vector<Round>& r = rounds[v];
    std::sort(r.begin(), r.end(), [](const Round& a, const Round& b) { return a.ratio < b.ratio; });
    const Round& median = r[kRounds / 2];
    double peak = 0;
    for (const Round& x : r) peak = std::max(peak, x.peak_mib);
    PrintRatio(variants[v].name, median.ratio);
    if (v == 0) {
      PrintValue(variants[v].name + ".peak_mib", peak, "MiB");
      PrintValue(variants[v].name + ".records_per_s", kTables * static_cast<double>(kRecords) / median.seconds,
                 "records/s");
    }
  }
  return 0;
}

const bool registered = Register("jobs", RunJobs);

}  // namespace
}  // namespace kv::bench
