/*
 * Spills runs of keys to scratch files and merges them back. Each run is Start, then Add per key,
 * then End; Merge then takes the smallest head record of all runs from a heap and hands its
 * unweighted key to the sink. Records are weighted key bytes plus a big-endian record number, so
 * memcmp orders them by key and then by record number.
 */
#include "platform/xbase/ntx/run_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <queue>

#include "platform/base/coding.h"
#include "platform/base/file_io.h"
#include "platform/base/os_file.h"
#include "platform/xbase/dbf/dbf_errors.h"
#include "platform/xbase/ntx/ntx_format.h"

namespace kv::xb::ntx {

namespace {

// Records are written a megabyte at a time.
constexpr size_t kWriteBatch = 1 << 20;

Error RunError(dbf::Fault fault, const std::string& path) { return dbf::MakeError(fault, path, errno); }

// One run file read back in blocks.
struct RunReader {
  int fd = -1;
  std::string path;
  std::vector<uint8_t> buf;
  size_t pos = 0, len = 0, rec = 0;

  // Moves the unread tail to the front and reads until one whole record is held, returning false
  // at end of file with less than a record left. With rec 14, pos 1000 and len 1006, six bytes
  // move down and the reads top the buffer up to at least 14.
  bool Fill() {
    size_t keep = len - pos;
    std::memmove(buf.data(), buf.data() + pos, keep);
    len = keep;
    pos = 0;
    while (len < rec) {
      const int64_t r = base::os::ReadOnce(fd, reinterpret_cast<char*>(buf.data()) + len, buf.size() - len);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) throw RunError(dbf::Fault::kRead, path);
      if (r == 0) return false;
      len += size_t(r);
    }
    return true;
  }
  const uint8_t* Head() const { return buf.data() + pos; }
  bool Advance() {
    pos += rec;
    // Refills only when fewer than one record's bytes remain after the step.
    if (len - pos >= rec) return true;
    return Fill();
  }
};

}  // namespace

RunFiles::RunFiles(std::string folder, size_t key_size, const std::array<uint8_t, 256>& weights,
                   const std::array<uint8_t, 256>& unweights)
    : folder_(std::move(folder)),
      key_size_(key_size),
      rec_size_(key_size + 4),
      weights_(weights),
      unweights_(unweights) {}

RunFiles::~RunFiles() {
  for (const int fd : fds_) base::os::Close(fd);
}

void RunFiles::Start() {
  // Beside the index, where its space is; no name stays behind, whatever ends the run.
  std::string name;
  const int fd = base::os::CreateScratch(folder_, ".kvsort-", name);
  if (fd < 0) throw RunError(dbf::Fault::kCreate, name);
  names_.push_back(name);
  fds_.push_back(fd);
  out_.clear();
  // Reserves whole records, at least one: with 14-byte records that is 74898 of them, or 1048572
  // bytes.
  out_.reserve(std::max<size_t>(1, kWriteBatch / rec_size_) * rec_size_);
}

void RunFiles::Add(const uint8_t* key, uint32_t recno) {
  for (size_t j = 0; j < key_size_; ++j) out_.push_back(weights_[key[j]]);
  out_.resize(out_.size() + 4);
  // Big-endian, so that equal keys compare by rising record number under memcmp.
  base::EncodeBe32(out_.data() + out_.size() - 4, recno);
  if (out_.size() >= kWriteBatch) Flush();
}

void RunFiles::End() {
  Flush();
  out_ = {};
}

void RunFiles::Flush() {
  if (!base::WriteAll(fds_.back(), reinterpret_cast<const char*>(out_.data()), out_.size())) {
    throw RunError(dbf::Fault::kWrite, names_.back());
  }
  out_.clear();
}

void RunFiles::Merge(KeySink& sink, bool unique, size_t buffer_bytes) {
  // The per-run buffer holds whole records, at least four and at most about 4 MiB plus four; 1000
  // bytes of 14-byte records give 994.
  size_t per = std::max(buffer_bytes - buffer_bytes % rec_size_, rec_size_ * 4);
  per = std::min<size_t>(per, 4 * 1024 * 1024 / rec_size_ * rec_size_ + rec_size_ * 4);
  std::vector<RunReader> readers(fds_.size());
  // Closes the duplicated descriptors on any exit from Merge, whether it throws or not.
  struct Closer {
    std::vector<RunReader>& r;
    ~Closer() {
      for (auto& x : r) {
        if (x.fd >= 0) base::os::Close(x.fd);
      }
    }
  } closer{readers};
  for (size_t i = 0; i < fds_.size(); ++i) {
    RunReader& r = readers[i];
    r.path = names_[i];
    r.rec = rec_size_;
    r.buf.resize(per);
    r.fd = base::os::Duplicate(fds_[i]);
    if (r.fd < 0 || !base::os::SeekTo(r.fd, 0)) throw RunError(dbf::Fault::kRead, r.path);
  }
  const size_t rs = rec_size_;
  // priority_queue keeps the greatest element on top, so ordering by greater puts the smallest
  // record there.
  auto greater = [&](size_t a, size_t b) { return std::memcmp(readers[a].Head(), readers[b].Head(), rs) > 0; };
  std::priority_queue<size_t, std::vector<size_t>, decltype(greater)> heap(greater);
  for (size_t i = 0; i < readers.size(); ++i) {
    // A run with no whole record never enters the heap.
    if (readers[i].Fill()) heap.push(i);
  }
  std::vector<uint8_t> last(key_size_, 0);
  bool have_last = false;
  std::string key(key_size_, '\0');
  while (!heap.empty()) {
    const size_t i = heap.top();
    heap.pop();
    // rec must be used before Advance, because Fill moves the buffer's bytes.
    const uint8_t* rec = readers[i].Head();
    // Equal weighted bytes are equal keys: the weights are one to one.
    if (!unique || !have_last || std::memcmp(last.data(), rec, key_size_) != 0) {
      std::memcpy(last.data(), rec, key_size_);
      have_last = true;
      for (size_t j = 0; j < key_size_; ++j) key[j] = char(unweights_[rec[j]]);
      sink.Put(key, base::DecodeBe32(rec + key_size_));
    }
    // An exhausted run leaves the heap for good.
    if (readers[i].Advance()) heap.push(i);
  }
}

}  // namespace kv::xb::ntx
