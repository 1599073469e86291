// Work spread over the machine's cores, for the parts of a rebuild that are
// plain byte work (reading and mapping keys, sorting them): no evaluator, no
// shared state beyond what each part is given.
#pragma once

#include <cstddef>
#include <functional>
#include <utility>

namespace kv::xb::ntx {

// The threads a rebuild may use: the cores the system gives us, at most 8
// (past that the memory bus, not the cores, sets the pace).
unsigned WorkerCount();

// Runs work(part) for every part in 0..parts-1, part 0 on the calling thread
// and the others on kept threads (base::RunParts), and returns when all have
// ended. The first exception any part threw is thrown again here, after every
// part has ended.
void RunParallel(unsigned parts, const std::function<void(unsigned part)>& work);

// Part `part` of `n` items split into `parts` nearly equal, consecutive
// ranges: [first, end).
inline std::pair<size_t, size_t> SliceOf(size_t n, unsigned parts, unsigned part) {
  return {n * part / parts, n * (part + 1) / parts};
}

}  // namespace kv::xb::ntx
