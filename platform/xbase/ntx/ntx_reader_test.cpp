/*
 * Checks the reader against recorded walks of golden index files and against damaged copies, each
 * of which must raise the index-damaged corruption error. It also walks a sparse 15 TiB file under
 * a memory limit, and hand-built files that test the depth bound and pages holding no key.
 */
#include "platform/xbase/ntx/ntx_reader.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <functional>
#include <stdexcept>

#include <gtest/gtest.h>

#include "platform/base/coding.h"
#include "platform/testing/temp_dir.h"
#include "platform/xbase/dbf/dbf_errors.h"
#include "platform/xbase/ntx/testing/golden_ntx.h"

namespace kv::xb::ntx {
namespace {

using kv::testing::ReadFile;
using kv::testing::TempDir;
using kv::testing::WriteFile;

class GoldenWalk : public ::testing::TestWithParam<testing::GoldenIndex> {};

// WalkFile's list of record numbers and keys must match the .walk file recorded beside each golden
// index.
TEST_P(GoldenWalk, GivesTheEnginesWalk) {
  const auto& g = GetParam();
  const std::string dir = kv::testing::GoldenDir(g.set);
  EXPECT_EQ(testing::WalkFile(dir + "/" + g.name + ".NTX"),
            testing::ReadWalk(dir + "/" + g.name + ".walk"));
}

INSTANTIATE_TEST_SUITE_P(All, GoldenWalk, ::testing::ValuesIn(testing::GoldenIndexes()),
                         [](const auto& info) { return info.param.set + "_" + info.param.name; });


// A damaged copy of a golden index: each case breaks one thing a reader must
// catch, in the header or in a page the walk reaches.
struct Damage {
  const char* name;
  const char* file;  // in big/
  // Edits the whole file's bytes in place. Offsets count 1024-byte pages, and slot i's entry in a
  // page's offset table sits at 2 + 2 * i, so 54 * 1024 + 2 + 2 * 7 is slot 7's entry in page 54,
  // and adding the decoded entry reaches that item's child pointer.
  std::function<void(std::string&)> apply;
};

// VELIKA_IZ: root at page 98 over interior pages 54 and 97; max 52, items of 17.
const Damage kDamages[] = {
    {"Signature", "VELIKA_IZ", [](std::string& b) { base::EncodeLe16(b, 0, 5); }},
    {"VersionZero", "VELIKA_IZ", [](std::string& b) { base::EncodeLe16(b, 2, 0); }},
    {"RootUnaligned", "VELIKA_IZ", [](std::string& b) { base::EncodeLe32(b, 4, 98 * 1024 + 1); }},
    {"RootPastEnd", "VELIKA_IZ", [](std::string& b) { base::EncodeLe32(b, 4, 99 * 1024); }},
    {"RootIsHeader", "VELIKA_IZ", [](std::string& b) { base::EncodeLe32(b, 4, 0); }},
    {"FreePagePastEnd", "VELIKA_IZ", [](std::string& b) { base::EncodeLe32(b, 8, 500 * 1024); }},
    {"FreePageUnaligned", "VELIKA_IZ", [](std::string& b) { base::EncodeLe32(b, 8, 1030); }},
    {"ItemSize", "VELIKA_IZ", [](std::string& b) { base::EncodeLe16(b, 12, 18); }},
    {"KeySizeZero", "VELIKA_IZ", [](std::string& b) { base::EncodeLe16(b, 12, 8); base::EncodeLe16(b, 14, 0); }},
    {"KeySizeTooLong", "VELIKA_IZ", [](std::string& b) { base::EncodeLe16(b, 12, 308); base::EncodeLe16(b, 14, 300); }},
    {"MaxItemsOverflowPage", "VELIKA_IZ", [](std::string& b) { base::EncodeLe16(b, 18, 60); base::EncodeLe16(b, 20, 30); }},
    {"MaxItemsZero", "VELIKA_IZ", [](std::string& b) { base::EncodeLe16(b, 18, 0); base::EncodeLe16(b, 20, 0); }},
    {"HalfPage", "VELIKA_IZ", [](std::string& b) { base::EncodeLe16(b, 20, 25); }},
    {"KeyExprNotEnded", "VELIKA_IZ", [](std::string& b) { b.replace(22, 256, 256, 'A'); }},
    {"KeyExprEmpty", "VELIKA_IZ", [](std::string& b) { b[22] = 0; }},
    {"ForExprNotEnded", "VELIKA_IZ", [](std::string& b) { b.replace(282, 256, 256, 'B'); }},
    {"ShortFile", "VELIKA_IZ", [](std::string& b) { b.resize(1000); }},
    {"CountAboveMax", "VELIKA_IZ", [](std::string& b) { base::EncodeLe16(b, 98 * 1024, 53); }},
    {"SlotOutsidePage", "VELIKA_IZ", [](std::string& b) { base::EncodeLe16(b, 54 * 1024 + 2 + 2 * 7, 1020); }},
    {"SlotInOffsetTable", "VELIKA_IZ", [](std::string& b) { base::EncodeLe16(b, 54 * 1024 + 2, 4); }},
    {"ChildLoopsToRoot", "VELIKA_IZ",
     [](std::string& b) { base::EncodeLe32(b, 97 * 1024 + base::DecodeLe16(b, 97 * 1024 + 2 + 2 * 41), 98 * 1024); }},
    {"ChildIsItself", "VELIKA_IZ",
     [](std::string& b) { base::EncodeLe32(b, 54 * 1024 + base::DecodeLe16(b, 54 * 1024 + 2 + 2 * 3), 54 * 1024); }},
    {"ChildUnaligned", "VELIKA_IZ",
     [](std::string& b) { base::EncodeLe32(b, 54 * 1024 + base::DecodeLe16(b, 54 * 1024 + 2), 3000); }},
    {"ChildPastEnd", "VELIKA_IZ",
     [](std::string& b) { base::EncodeLe32(b, 54 * 1024 + base::DecodeLe16(b, 54 * 1024 + 2 + 2 * 52), 400 * 1024); }},
    {"TwoParentsShareAChild", "VELIKA_IZ",
     [](std::string& b) { base::EncodeLe32(b, 97 * 1024 + base::DecodeLe16(b, 97 * 1024 + 2), 1 * 1024); }},
    {"TruncatedTree", "VELIKA_IZ", [](std::string& b) { b.resize(60 * 1024); base::EncodeLe32(b, 4, 54 * 1024); base::EncodeLe32(b, 54 * 1024 + base::DecodeLe16(b, 54 * 1024 + 2 + 2 * 52), 70 * 1024); }},
};

class Damaged : public ::testing::TestWithParam<Damage> {};

TEST_P(Damaged, IsTheIndexsCorruptionError) {
  const auto& d = GetParam();
  TempDir tmp;
  std::string bytes = ReadFile(kv::testing::GoldenDir("big") + "/" + d.file + ".NTX");
  d.apply(bytes);
  const std::string path = tmp / "BAD.NTX";
  WriteFile(path, bytes);
  try {
    testing::WalkFile(path);
    // Reached only when the whole walk finished without throwing; any exception other than Error
    // escapes and fails the test as well.
    FAIL() << "accepted";
  } catch (const Error& e) {
    EXPECT_EQ(e.subsystem, "DBFNTX");
    EXPECT_EQ(e.gen_code, kEgCorruption);
    EXPECT_EQ(e.sub_code, dbf::SubCode(dbf::Fault::kIndexDamaged));
    EXPECT_EQ(e.filename, path);
    EXPECT_EQ(e.operation, "");
    EXPECT_FALSE(e.has_args);
    EXPECT_EQ(e.description, Msg852("Indeksna datoteka je oštećena"));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Damaged, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

#ifndef _WIN32
// A limit on the address space of a forked child: POSIX only.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Runs `fn` in a child process whose address space may grow by at most
// `extra` bytes; true when it returned normally. A sanitizer maps more than
// any such limit allows, so there `fn` runs here without one.
bool RunWithMemoryLimit(size_t extra, const std::function<void()>& fn) {
  // Here an exception from fn leaves this function instead of turning into false.
  if (kSanitized) {
    fn();
    return true;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    // Reads the current virtual size in pages, the first field of statm; when it is unreadable it
    // stays 0 and the limit is just extra.
    size_t pages = 0;
    if (FILE* f = fopen("/proc/self/statm", "r")) {
      if (fscanf(f, "%zu", &pages) != 1) pages = 0;
      fclose(f);
    }
    // With 4096-byte pages, 100000 pages give 409600000 bytes, plus the 256 MiB that the sparse
    // test asks for.
    const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + extra;
    const struct rlimit rl = {limit, limit};
    // Exits with code 2 when the limit cannot be set, which the parent reports as failure.
    if (setrlimit(RLIMIT_AS, &rl) != 0) _exit(2);
    try {
      fn();
    } catch (...) {
      // _exit skips the exit handlers and stdio buffers the child inherited from the test process.
      // An allocation refused under the limit arrives here as an exception.
      _exit(1);
    }
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A file whose size runs far past its pages, as a sparse file's does: the walk
// keeps track of the pages it reaches, not of every page the size allows.
TEST(Reader, ASparseFileOfTerabytesIsWalkedInLittleMemory) {
  TempDir tmp;
  const std::string path = tmp / "SPARSE.NTX";
  WriteFile(path, ReadFile(kv::testing::GoldenDir("big") + "/VELIKA_IZ.NTX"));
  // Extends the file to 15 << 40 bytes without writing data, while the tree's pointers still reach
  // only the copied pages.
  if (truncate(path.c_str(), off_t(15) << 40) != 0) GTEST_SKIP() << "no sparse file of 15 TiB here";
  const auto golden = testing::ReadWalk(kv::testing::GoldenDir("big") + "/VELIKA_IZ.walk");
  // A bit for every 1024-byte page the size allows would be 15 * 2^30 bits, about 1.9 GiB, far
  // above the 256 MiB allowed.
  EXPECT_TRUE(RunWithMemoryLimit(size_t(256) << 20, [&] {
    if (testing::WalkFile(path) != golden) throw std::runtime_error("walk differs");
  }));
}
#endif

// A chain of pages each holding nothing but a child pointer to the next: no
// page repeats, so only the depth bound ends it.
TEST(Reader, EndlessDepthIsCorruption) {
  Header h = NewHeader("K", "", 10, 0, false, false);
  // 40 pages against a kMaxDepth of 32: Descend throws once 32 frames are on the stack, before
  // loading the 33rd page.
  const int pages = kMaxDepth + 8;
  h.root = 1024;
  std::string b = SerializeHeader(h);
  for (int p = 1; p <= pages; ++p) {
    std::string page(kPageSize, '\0');
    const uint32_t slot = SlotsStart(h.max_items);
    // Count stays 0, so Load checks only slot 0, which points at the start of the slot area.
    base::EncodeLe16(page, 2, uint16_t(slot));
    // The last page's child is 0, so without the depth bound the chain would end as a leaf and the
    // walk would succeed.
    base::EncodeLe32(page, slot, p < pages ? uint32_t(p + 1) * 1024 : 0);
    b += page;
  }
  TempDir tmp;
  WriteFile(tmp / "DEEP.NTX", b);
  EXPECT_THROW(testing::WalkFile(tmp / "DEEP.NTX"), Error);
}

// A modest but valid depth is walked.
TEST(Reader, EmptyPagesOnAPathAreWalked) {
  Header h = NewHeader("K", "", 10, 0, false, false);
  h.root = 1024;
  std::string b = SerializeHeader(h);
  const uint32_t slot = SlotsStart(h.max_items);
  for (int p = 1; p <= 3; ++p) {
    std::string page(kPageSize, '\0');
    // Every slot offset is set, with items laid out one after another from the start of the slot
    // area; Load checks slots 0 through count.
    for (int i = 0; i <= h.max_items; ++i) base::EncodeLe16(page, 2 + 2 * i, uint16_t(slot + i * h.item_size));
    if (p < 3) {
      // Pages 1 and 2 hold no key, only a child pointer in slot 0 to the next page.
      base::EncodeLe32(page, slot, uint32_t(p + 1) * 1024);
    } else {
      base::EncodeLe16(page, 0, 1);
      base::EncodeLe32(page, slot + 4, 9);
      // The key fills the ten bytes at +8, after the child pointer and the record number.
      page.replace(slot + 8, 10, "KEY       ");
    }
    b += page;
  }
  TempDir tmp;
  WriteFile(tmp / "PATH.NTX", b);
  // Trace: First descends pages 1, 2 and 3 and yields the key. Next finds slot 1's child is 0, and
  // each page's pos is at its count, so all three pages pop and the walk ends with one entry.
  auto walk = testing::WalkFile(tmp / "PATH.NTX");
  ASSERT_EQ(walk.size(), 1u);
  EXPECT_EQ(walk[0].recno, 9u);
  EXPECT_EQ(walk[0].key, "KEY       ");
}

}  // namespace
}  // namespace kv::xb::ntx
