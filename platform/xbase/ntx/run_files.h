// Sorted runs of an index rebuild's keys on disk, for keys that outgrow the
// memory budget, and their merge.
//
// A run record is the key's bytes transformed by the key weights, then the
// record number big-endian, so plain byte order is the index order. The run
// files are nameless from the moment they exist: whatever ends the rebuild,
// nothing is left behind.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/xbase/ntx/key_sink.h"

namespace kv::xb::ntx {

class RunFiles {
 public:
  // Runs go to `folder`; `weights` give each byte's weight and `unweights`
  // the byte of each weight (the weights are one to one).
  RunFiles(std::string folder, size_t key_size, const std::array<uint8_t, 256>& weights,
           const std::array<uint8_t, 256>& unweights);
  ~RunFiles();
  RunFiles(const RunFiles&) = delete;
  RunFiles& operator=(const RunFiles&) = delete;

  // One run: Start, the keys (their own bytes) in index order, End.
  void Start();
  void Add(const uint8_t* key, uint32_t recno);
  void End();

  size_t count() const { return fds_.size(); }

  // Every run's keys to `sink` in index order, with `unique` only the first
  // (lowest record number) of equal keys; each run is read through a buffer
  // of about `buffer_bytes`.
  void Merge(KeySink& sink, bool unique, size_t buffer_bytes);

 private:
  void Flush();

  std::string folder_;
  size_t key_size_;
  size_t rec_size_;
  const std::array<uint8_t, 256>& weights_;
  const std::array<uint8_t, 256>& unweights_;
  std::vector<std::string> names_;  // the names the runs had, for errors
  std::vector<int> fds_;
  std::vector<uint8_t> out_;  // records of the run being written
};

}  // namespace kv::xb::ntx
