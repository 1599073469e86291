// What one memo value may cost in memory: a damaged length is found damaged
// before anything is held for it, and a large sound value is held about once
// on its way from one memo file to another.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "platform/base/coding.h"
#include "platform/xbase/dbf/byte_map.h"
#include "platform/xbase/dbf/memo_dbt.h"
#include "platform/xbase/dbf/memo_file.h"
#include "platform/xbase/dbf/memo_fpt.h"
#include "platform/testing/temp_dir.h"

namespace kv::xb::dbf {
namespace {

using kv::testing::TempDir;

constexpr uint64_t kMiB = 1 << 20;
constexpr uint64_t kAllowed = 100 * kMiB;

// The address space the process holds now.
uint64_t HeldNow() {
  FILE* f = fopen("/proc/self/status", "r");
  if (f == nullptr) return 0;
  char line[256];
  uint64_t kib = 0;
  while (fgets(line, sizeof line, f) != nullptr) {
    if (std::strncmp(line, "VmSize:", 7) == 0) kib = std::strtoull(line + 7, nullptr, 10);
  }
  fclose(f);
  return kib * 1024;
}

enum Outcome { kDone = 0, kDamaged = 1, kNoMemory = 2, kOther = 3 };

// Runs `work` in a child allowed `kAllowed` more address space than it starts with.
int RunLimited(const std::function<void()>& work) {
  const pid_t pid = fork();
  if (pid == 0) {
    const rlimit lim{HeldNow() + kAllowed, HeldNow() + kAllowed};
    if (setrlimit(RLIMIT_AS, &lim) != 0) _exit(kOther);
    try {
      work();
    } catch (const Error& e) {
      _exit(e.sub_code == SubCode(Fault::kMemoDamaged) ? kDamaged : e.sub_code == SubCode(Fault::kOutOfMemory) ? kNoMemory : kOther);
    } catch (const std::bad_alloc&) {
      _exit(kNoMemory);
    } catch (...) {
      _exit(kOther);
    }
    _exit(kDone);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

File Opened(const std::string& path) { return File(open(path.c_str(), O_RDWR | O_CLOEXEC), path); }

// A memo file with `bytes` at its start and, past them, nothing written up
// to `size` (a sparse file: no room taken on the disk).
void MakeMemo(const std::string& path, const std::string& bytes, uint64_t size) {
  kv::testing::WriteFile(path, bytes);
  ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(size)), 0);
}

std::string FptStart(uint32_t next_free, uint32_t block_size) {
  std::string h(kFptFirstData, '\0');
  base::EncodeBe32(h, 0, next_free);
  base::EncodeBe16(h, 6, static_cast<uint16_t>(block_size));
  return h;
}

std::string DbtStart(uint32_t next_free) {
  std::string h(kDbtBlock, '\0');
  base::EncodeLe32(h, 0, next_free);
  return h;
}

// Both kinds, each value read whole and passed on to a new memo file of its
// kind through the letter map, as a pack of a converted table does.
TEST(MemoLimits, AValueCostsAboutItsStoredLengthOnceAndADamagedLengthNothing) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's own reservations do not fit an address-space limit";
#endif
  TempDir dir;
  const uint64_t big = 40 * kMiB;  // once fits the limit, four times would not
  struct Case {
    const char* what;
    MemoKind kind;
    std::function<void(const std::string&)> make;
    uint64_t block;
    Outcome outcome;
  };
  const Case cases[] = {
      {"FPT length of 2 GiB in a sparse file of more", MemoKind::kFpt,
       [](const std::string& p) {
         std::string b = FptStart(17, 64);
         std::string head(8, '\0');
         base::EncodeBe32(head, 0, kFptText);
         base::EncodeBe32(head, 4, 0x80000000u);
         b += head + "text";
         MakeMemo(p, b, (uint64_t(2) << 30) + 64 * kMiB);
       },
       16, kDamaged},
      {"DBT without its end byte before a long run of zeros", MemoKind::kDbt,
       [](const std::string& p) {
         MakeMemo(p, DbtStart(2) + std::string(kDbtBlock, 'x'), (uint64_t(21) << 27));
       },
       1, kDamaged},
      {"FPT value of 40 MiB", MemoKind::kFpt,
       [&](const std::string& p) {
         const uint64_t blocks = (8 + big + 63) / 64;
         std::string b = FptStart(static_cast<uint32_t>(16 + blocks), 64);
         std::string head(8, '\0');
         base::EncodeBe32(head, 0, kFptText);
         base::EncodeBe32(head, 4, static_cast<uint32_t>(big));
         b += head + std::string(big, '[');
         MakeMemo(p, b, b.size());
       },
       16, kDone},
      {"DBT value of 40 MiB", MemoKind::kDbt,
       [&](const std::string& p) {
         std::string b = DbtStart(static_cast<uint32_t>(1 + (big + 1 + kDbtBlock - 1) / kDbtBlock)) +
                         std::string(big, '[') + "\x1A\x1A";
         MakeMemo(p, b, b.size());
       },
       1, kDone},
  };
  for (const Case& c : cases) {
    const std::string from = dir / (std::string(c.what) + ".from");
    const std::string to = dir / (std::string(c.what) + ".to");
    c.make(from);
    kv::testing::WriteFile(to, "");
    const int outcome = RunLimited([&] {
      std::unique_ptr<MemoFile> memo = MemoFile::Open(c.kind, Opened(from));
      std::unique_ptr<MemoFile> dest = MemoFile::CreateLike(*memo, Opened(to));
      std::string table(256, '\0');
      for (int i = 0; i < 256; ++i) table[i] = static_cast<char>(i == '[' ? 0xE6 : i);
      const ByteMap map(table);
      const uint64_t block = memo->CopyMapped(c.block, *dest, &map);
      dest->Flush();
      std::string back;
      dest->ReadInto(block, back);
      if (back.size() != big || back.find_first_not_of('\xE6') != std::string::npos) throw std::runtime_error("wrong");
    });
    EXPECT_EQ(outcome, c.outcome) << c.what;
    unlink(from.c_str());
    unlink(to.c_str());
  }
}

}  // namespace
}  // namespace kv::xb::dbf
