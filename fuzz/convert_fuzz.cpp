// Converts, packs and reindexes one table made of arbitrary bytes through the
// conversion job, as a user's run would. No input may crash or hang, and a
// table is either done or left exactly as it was:
// - when the job leaves its row at "Radim", or stops with an error, the
//   table, memo and index files are byte for byte as they were;
// - when it sets "OK", the table opens again with the records it had (less
//   the deleted ones when it was packed), and an index it rebuilt opens on it.
//
// Input: two bytes LE give the length of the table part and two more that of
// the memo part; a fifth byte holds the job's choices (bit 0: the target 437
// rather than 852; bit 1: "Samo memo polja" on; bit 2: "Pakiranje" off; bit 3:
// "Reindeksiranje" off). Then the table part (T.DBF), the memo part (both
// T.DBT and T.FPT) and the rest (T.NTX).
#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "engine/convert_job.h"
#include "engine/keyfuncs.h"
#include "engine/notices.h"
#include "engine/testing/null_window.h"
#include "engine/texts.h"
#include "platform/base/coding.h"
#include "platform/codepage/codepage.h"
#include "platform/fs/files.h"
#include "platform/xbase/core/error.h"
#include "platform/xbase/dbf/table.h"
#include "platform/xbase/ntx/ntx_index.h"
#include "platform/xbase/workarea.h"

namespace {

// Below /dev/shm where there is one: every table the job finishes is made
// durable, and there that costs nothing.
std::string MakeFolder(const char* name) {
  std::string tmpl = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm/" : "/tmp/") + name + "-XXXXXX";
  if (mkdtemp(tmpl.data()) == nullptr) abort();
  return tmpl;
}

void Empty(const std::string& folder) {
  DIR* d = opendir(folder.c_str());
  if (d == nullptr) abort();
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") unlink((folder + "/" + name).c_str());
  }
  closedir(d);
}

void Write(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Window : public kv::testing::NullWindow {
 public:
  explicit Window(uint8_t choices) : choices_(choices) {}
  bool OptionOn(kv::Option option) override {
    switch (option) {
      case kv::Option::kMemoOnly: return (choices_ & 2) != 0;
      case kv::Option::kPack: return (choices_ & 4) == 0;
      case kv::Option::kReindex: return (choices_ & 8) == 0;
    }
    return false;
  }

 private:
  uint8_t choices_;
};

// The records a table holds, and how many of them are not deleted; false when
// it does not open.
bool Count(const std::string& path, uint32_t& all, uint32_t& live) {
  try {
    auto t = kv::xb::Table::Open(path, std::nullopt);
    all = t->RecCount();
    live = 0;
    for (t->GoTop(); !t->Eof(); t->Skip()) live += t->Deleted() ? 0 : 1;
    return true;
  } catch (const kv::xb::Error&) {
    return false;
  }
}

struct Folders {
  std::string data = MakeFolder("korvalt-convert-fuzz");
  std::string program = MakeFolder("korvalt-convert-fuzz-program");
  Folders() {
    kv::fs::SetProgramFolderForTesting(program);
    kv::RegisterPublicFunctions();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Folders folders;
  if (size < 5) return 0;
  const char* head = reinterpret_cast<const char*>(data);
  const size_t dbf_size = std::min<size_t>(kv::base::DecodeLe16(head), size - 5);
  const size_t memo_size = std::min<size_t>(kv::base::DecodeLe16(head + 2), size - 5 - dbf_size);
  const uint8_t choices = data[4];
  const uint8_t* dbf = data + 5;
  const uint8_t* memo = dbf + dbf_size;
  const uint8_t* ntx = memo + memo_size;
  const size_t ntx_size = size - 5 - dbf_size - memo_size;

  Empty(folders.data);
  Empty(folders.program);
  const std::string table = folders.data + "/T.DBF";
  const std::string files[] = {table, folders.data + "/T.DBT", folders.data + "/T.FPT", folders.data + "/T.NTX"};
  Write(files[0], dbf, dbf_size);
  Write(files[1], memo, memo_size);
  Write(files[2], memo, memo_size);
  Write(files[3], ntx, ntx_size);
  std::string before[4];
  for (int i = 0; i < 4; ++i) before[i] = Read(files[i]);
  uint32_t all = 0, live = 0;
  const bool opens = Count(table, all, live);

  Window window(choices);
  window.rows.push_back(kv::FileRow{"1", table, ""});
  kv::SetNotices(&window);
  kv::cp::SetCurrent(kv::cp::CodePage::k852);
  kv::CKODSTRANA = "437";
  bool failed = false;
  try {
    kv::RADI(window, (choices & 1) ? kv::cp::CodePage::k437 : kv::cp::CodePage::k852);
  } catch (const kv::xb::Error&) {
    // The job's own end on a failure it does not catch.
    failed = true;
  }
  kv::xb::CloseAll();
  kv::SetNotices(nullptr);

  if (failed || window.rows[0].status != kv::texts::kOk) {
    for (int i = 0; i < 4; ++i) {
      if (Read(files[i]) != before[i]) {
        fprintf(stderr, "%s changed, yet the table was not done\n", files[i].c_str());
        abort();
      }
    }
    return 0;
  }
  uint32_t all_after = 0, live_after = 0;
  if (!opens || !Count(table, all_after, live_after)) {
    fprintf(stderr, "a table done no longer opens\n");
    abort();
  }
  const bool packed = window.OptionOn(kv::Option::kPack);
  if (all_after != (packed ? live : all) || live_after != live) {
    fprintf(stderr, "records: %u (%u live) before, %u (%u live) after\n", all, live, all_after, live_after);
    abort();
  }
  if (window.OptionOn(kv::Option::kReindex)) {
    try {
      auto t = kv::xb::Table::Open(table, std::nullopt);
      (void)kv::xb::ntx::Index::Open(*t, files[3]);
    } catch (const kv::xb::Error& e) {
      fprintf(stderr, "a rebuilt index does not open: %s\n", e.what());
      abort();
    }
  }
  return 0;
}
